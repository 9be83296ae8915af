// bulletin_door: a door written against the installed door kit alone. It
// greets the caller by name, shows the sysop's BULLETIN.TXT with the kit's
// more prompt, asks one yes/no question and appends the answer to
// ANSWERS.TXT under a record lock, so that callers on other nodes who
// answer at the same moment never mix their lines.
//   bulletin_door [machine options] CONFIG-FILE [LOCAL | IRQ]
#include <mirwaykit/mirwaykit.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace {

const char* const bulletin_file = "BULLETIN.TXT";
const char* const answers_file = "ANSWERS.TXT";

// Every node that appends locks the same range, the whole file.
constexpr int32_t whole_file = 0x7FFFFFFF;
constexpr int lock_attempts = 60;
constexpr unsigned lock_pause_ms = 1000;

bool ask_yes_no(const char* question) {
    door_set_color(door_color::white, door_color::black);
    door_printf("%s [Y/N] ", question);
    for (;;) {
        int key = door_get_key();
        if (key == 'y' || key == 'Y' || key == 'n' || key == 'N') {
            bool yes = key == 'y' || key == 'Y';
            door_puts(yes ? "Yes\n" : "No\n");
            return yes;
        }
    }
}

// Waits for the lock while another node holds it. False when it never came;
// true too on a DOS without SHARE, which has no locks to take.
bool lock_answers(FILE* f, bool* locked) {
    *locked = false;
    for (int attempt = 0; attempt < lock_attempts; ++attempt) {
        if (pc::dos::lock(f, 0, whole_file) == 0) {
            *locked = true;
            return true;
        }
        if (errno != EACCES) return true;
        if (attempt == 0) door_puts("One moment, another caller's answer is being saved...\n");
        pc::delay(lock_pause_ms);
    }
    return false;
}

bool save_answer(bool yes) {
    FILE* f = pc::dos::fsopen(answers_file, "at", pc::dos::sh_denyno);
    if (!f) return false;
    bool locked = false;
    bool saved = lock_answers(f, &locked);
    if (saved) {
        std::fprintf(f, "%s\t%s\n", DoorSession.user_name, yes ? "yes" : "no");
        saved = std::fflush(f) == 0;
    }
    if (locked) pc::dos::unlock(f, 0, whole_file);
    return std::fclose(f) == 0 && saved;
}

int bulletin_door(int argc, char** argv) {
    door_init(argc, argv);
    std::snprintf(DoorSession.program_title, sizeof DoorSession.program_title, "Bulletin Door");

    door_clear_screen();
    door_set_color(door_color::yellow, door_color::black);
    door_printf("Welcome, %s!\n\n", DoorSession.first_name);
    door_set_color(door_color::light_grey, door_color::black);
    door_display_file(bulletin_file);

    door_puts("\n");
    bool yes = ask_yes_no("Was the bulletin of use to you?");
    door_set_color(door_color::light_cyan, door_color::black);
    if (save_answer(yes))
        door_printf("Thank you, %s. Your answer is saved.\n", DoorSession.first_name);
    else
        door_puts("Sorry, your answer could not be saved.\n");
    return 0;
}

const pc::Program program{"bulletin_door", "1.0",
                          "usage: bulletin_door [machine options] CONFIG-FILE [LOCAL | IRQ]\n",
                          bulletin_door};

}  // namespace

int main(int argc, char** argv) { return pc::run(argc, argv, program); }
