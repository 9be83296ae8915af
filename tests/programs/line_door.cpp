// A small door over the real machine for the line tests: it opens the port
// as the kit does, waits for the caller's first key, greets in colour, then
// echoes each key as [XX] until "q", a time-out or the carrier's loss.
//   line_door [machine options] PORT [IRQ]
#include <cstdlib>

#include <mirwaykit/mirwaykit.h>

namespace {

int line_door(int argc, char** argv) {
    if (argc < 2) return 2;
    DoorSession.baud = 38400;
    DoorSession.ansi = 1;
    DoorSession.com_port = int16_t(std::atoi(argv[1]));
    DoorSession.irq = int16_t(argc > 2 ? std::atoi(argv[2]) : 0);
    fossil_detect();
    com_open(DoorSession.com_port);
    com_configure(DoorSession.baud, 8, 0, 1);
    if (com_wait_char(30) >= 0) {
        door_set_color(14, 1);
        door_printf("Hello %s \xDB\xB2\xFF!\n", DoorSession.fossil ? "FOSSIL" : "UART");
        door_set_color(7, 0);
        door_goto_xy(10, 5);
        door_printf("keys:");
        for (;;) {
            int c = com_wait_char(30);
            if (c < 0) break;
            door_printf("[%02X]", c);
            if (c == 'q') break;
        }
        door_printf("\nbye\n");
    }
    com_close();
    return 0;
}

const pc::Program program{"line_door", "1", "usage: line_door [machine options] PORT [IRQ]\n",
                          line_door};

}  // namespace

int main(int argc, char** argv) { return pc::run(argc, argv, program); }
