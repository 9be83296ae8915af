// The machine's one idle rule, as sequences of the program's calls: a status
// poll waits only when the same empty answer comes again with nothing done in
// between, a release of the time slice waits at once, and after carrier loss
// nothing waits.
#include <gtest/gtest.h>

#include "pc/core/machine.h"
#include "pc/models/bios/keyboard.h"
#include "pc/models/devices/fossil.h"
#include "pc/models/devices/serial_hardware.h"
#include "support/idle_cases.h"
#include "support/scripted_line.h"
#include "support/test_machine.h"

namespace {

using namespace pc::devices;

constexpr uint16_t com2 = 0x2F8;

pc::Config with_fossil() {
    pc::Config c;
    c.fossil = "stdio";
    return c;
}

// A machine with a caller on COM2 and one on the FOSSIL, both ports open.
struct Rig {
    test::TestMachine tm{with_fossil()};
    std::shared_ptr<test::ScriptedWire> uart_wire = test::attach_scripted_com(tm.machine, 1);
    std::shared_ptr<test::ScriptedWire> fossil_wire = test::attach_scripted_fossil(tm.machine);

    Rig() {
        pc::outp(com2 + uart_reg::mcr, mcr::dtr | mcr::rts | mcr::out2);
        fossil(0x04);
    }
    pc::Regs interrupt(int number, uint16_t ax) {
        pc::Regs r{};
        r.x.ax = ax;
        pc::int86(number, &r, &r);
        return r;
    }
    void fossil(uint8_t ah, uint8_t al = 0) { interrupt(0x14, uint16_t(ah << 8 | al)); }

    // One letter a call of the program:
    //   K  INT 16h AH=01h, no key waiting     k  a key typed and taken (AH=00h)
    //   M  UART modem status read             L  UART line status read
    //   T  UART transmit register written     V  a character written to the screen
    //   C  UART modem control written (DTR, RTS, OUT2 raised again)
    //   F  FOSSIL status (AH=03h)             S  FOSSIL send (AH=01h)
    //   R  time slice released (INT 2Fh AX=1680h)
    //   H  the caller hangs up (one wait lets the machine see it)
    void step(char c) {
        switch (c) {
            case 'K': interrupt(0x16, 0x0100); break;
            case 'k':
                pc::key_queue(tm.machine).push(0x1E61);
                interrupt(0x16, 0x0000);
                break;
            case 'M': (void)pc::inp(com2 + uart_reg::msr); break;
            case 'L': (void)pc::inp(com2 + uart_reg::lsr); break;
            case 'T': pc::outp(com2 + uart_reg::rbr_thr, 'x'); break;
            case 'C': pc::outp(com2 + uart_reg::mcr, mcr::dtr | mcr::rts | mcr::out2); break;
            case 'V': pc::pokeb(0xB800, 0, 'x'); break;
            case 'F': fossil(0x03); break;
            case 'S': fossil(0x01, 'x'); break;
            case 'R': interrupt(0x2F, 0x1680); break;
            case 'H':
                uart_wire->hung_up = true;
                fossil_wire->hung_up = true;
                tm.machine.idle();
                break;
            default: ADD_FAILURE() << "no step " << c;
        }
    }
};

TEST(Idle, WaitsOnlyWhereTheProgramWaits) {
    for (const test::IdleCase& c : test::idle_cases) {
        Rig rig;
        int64_t before = rig.tm.clock.idle_waits();
        for (const char* p = c.calls; *p; ++p) rig.step(*p);
        EXPECT_EQ(rig.tm.clock.idle_waits() - before, c.waits) << "case=" << c.name;
    }
}

TEST(Idle, FossilSendIsBoundedByTheSendAllowance) {
    Rig rig;
    auto& tm = rig.tm;
    auto& fossil_wire = rig.fossil_wire;
    auto fossil = [&](uint8_t ah, uint8_t al) { rig.fossil(ah, al); };
    fossil_wire->accept_bytes = 0;  // a caller who never reads
    int64_t start_ns = tm.machine.elapsed_ns();
    for (int i = 0; i < 10000; ++i) fossil(0x01, 'x');  // more than the line gathers
    int64_t waited_ns = tm.machine.elapsed_ns() - start_ns;
    EXPECT_GE(waited_ns, pc::Fossil::send_allowance_ns);
    EXPECT_LT(waited_ns, pc::Fossil::send_allowance_ns + 200'000'000);
    start_ns = tm.machine.elapsed_ns();
    for (int i = 0; i < 100; ++i) fossil(0x01, i ? 'z' : 'y');
    EXPECT_EQ(tm.machine.elapsed_ns() - start_ns, 0) << "dropped at once until there is room";
    fossil_wire->accept_bytes = SIZE_MAX;
    tm.machine.idle();
    fossil(0x01, '!');
    tm.machine.idle();
    EXPECT_EQ(fossil_wire->sent.back(), '!') << "sent again once the caller reads";
    EXPECT_EQ(fossil_wire->sent.find_first_of("yz"), std::string::npos);
}

}  // namespace
