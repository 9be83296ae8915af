// What the output path promises a modem line, on both drivers, with the
// caller's side a test peer that gets each byte the moment the chip sends it:
// once the carrier falls, at most one FIFO load more goes out through the
// UART and one block through the FOSSIL; nothing is loaded once the caller's
// XOFF has been taken; once CTS falls, nothing after the load under way.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "door/io/output.h"
#include "door/io/serial.h"
#include "door/io/session_record.h"
#include "pc/models/devices/serial_hardware.h"
#include "support/remote_caller.h"
#include "support/test_machine.h"
#include "support/test_peer.h"

namespace {

constexpr size_t uart_fifo_bytes = 16;
constexpr size_t fossil_block_bytes = 256;

pc::Config config(bool fossil) {
    pc::Config c;
    if (fossil) c.fossil = "stdio";
    return c;
}

// A caller on COM2 through the built-in driver, or through the FOSSIL.
struct PeerSession {
    explicit PeerSession(bool fossil) : tm(config(fossil)) {
        if (fossil) {
            test::attach_test_fossil_peer(tm.machine, peer);
        } else {
            test::attach_test_peer(tm.machine, 1, peer);
        }
        test::open_remote_session(2, 38400);
        peer.received.clear();
    }
    ~PeerSession() { com_close(); }
    pc::devices::Uart& uart() { return pc::devices::serial(tm.machine).uarts[1]; }
    test::TestMachine tm;
    test::TestPeer peer;
};

std::string text_of(size_t bytes) {
    std::string s;
    for (size_t i = 0; s.size() < bytes; ++i) s += char('a' + i % 26);
    return s;
}

struct Output {
    const char* name;
    void (*send)(const std::string&);
};
const Output outputs[] = {
    {"door_puts", [](const std::string& t) { door_puts(t.c_str()); }},
    {"door_putc",
     [](const std::string& t) {
         for (char c : t) door_putc(static_cast<unsigned char>(c));
     }},
};

TEST(LinePromises, OnceTheCarrierFallsLittleMoreGoes) {
    const std::string text = text_of(600);
    for (bool fossil : {false, true}) {
        const size_t bound = fossil ? fossil_block_bytes : uart_fifo_bytes;
        for (const Output& out : outputs) {
            size_t worst = 0;
            for (size_t fall = 1; fall <= text.size(); ++fall) {
                PeerSession s(fossil);
                s.peer.on_byte = [fall](test::TestPeer& p) {
                    if (p.received.size() == fall) p.wires.dcd = false;
                };
                out.send(text);
                size_t after = s.peer.received.size() - std::min(fall, s.peer.received.size());
                worst = std::max(worst, after);
            }
            EXPECT_LE(worst, bound - 1) << "case=" << out.name << " fossil " << fossil;
        }
    }
}

// On a host line with modem wires, a carrier that falls at any entry point
// of the output stops it there: what was gathered and not handed over yet is
// not for the modem, back in command mode.
TEST(LinePromises, AModemLineTakesNothingOnceItsCarrierIsDown) {
    const std::string text = text_of(3000);
    for (bool fossil : {false, true}) {
        for (const Output& out : outputs) {
            size_t worst = 0;
            for (int at = 1; at < 400; at += 3) {
                test::ScriptedSession s(fossil);
                int entries = 0;
                long fell_at = -1;
                s.tm.machine.at_every_entry([&] {
                    if (++entries != at) return;
                    s.wire->modem.dcd = false;
                    fell_at = long(s.wire->sent.size());
                });
                out.send(text);
                pc::delay(1);
                if (fell_at >= 0) worst = std::max(worst, s.wire->sent.size() - size_t(fell_at));
            }
            EXPECT_EQ(worst, 0u) << "case=" << out.name << " fossil " << fossil;
        }
    }
}

// The built-in driver: the caller's XOFF is put in the UART's FIFO at every
// entry point of a run; from the moment the receive interrupt has taken it
// no byte is loaded until the XON.
TEST(LinePromises, NothingIsLoadedOnceTheXoffIsTaken) {
    const std::string text = text_of(400);
    for (int at = 1; at < 200; ++at) {
        PeerSession s(false);
        int entries = 0;
        bool put = false;
        long taken_at = -1, xon_at = -1;
        s.tm.machine.at_every_entry([&] {
            ++entries;
            pc::devices::Uart& u = s.uart();
            if (!put && entries == at) {
                s.peer.typed.assign(1, char(0x13));  // XOFF
                put = true;
            }
            if (put && taken_at < 0 && s.peer.typed.empty() && u.rx_count() == 0)
                taken_at = long(s.peer.received.size());
            if (taken_at >= 0 && xon_at < 0 && entries > at + 400) {
                xon_at = long(s.peer.received.size());
                s.peer.typed = "\x11";
            }
        });
        door_puts(text.c_str());
        if (taken_at < 0) continue;  // the run was over before it came
        ASSERT_GE(xon_at, 0) << "case=at " << at;
        EXPECT_EQ(xon_at, taken_at) << "case=at " << at;
        EXPECT_EQ(s.peer.received, text) << "everything goes after the XON, case=at " << at;
    }
}

// The built-in driver: CTS falls at every entry point of a run. The load
// under way may finish (at most one FIFO load); once the driver has read the
// modem status with CTS low, nothing more goes until CTS is back.
TEST(LinePromises, NothingIsLoadedOnceCtsIsSeenLow) {
    namespace msr = pc::devices::msr;
    const std::string text = text_of(400);
    for (int at = 1; at < 200; ++at) {
        PeerSession s(false);
        int entries = 0;
        long fell_at = -1, seen_at = -1, back_at = -1;
        s.tm.machine.at_every_entry([&] {
            ++entries;
            if (entries == at) {
                s.peer.wires.cts = false;
                fell_at = long(s.peer.received.size());
            }
            // Read with CTS low: the bit and its change both clear.
            if (fell_at >= 0 && seen_at < 0 && (s.uart().msr & (msr::cts | msr::delta_cts)) == 0)
                seen_at = long(s.peer.received.size());
            if (seen_at >= 0 && back_at < 0 && entries > at + 400) {
                back_at = long(s.peer.received.size());
                s.peer.wires.cts = true;
            }
        });
        door_puts(text.c_str());
        if (fell_at < 0 || fell_at == long(text.size())) continue;
        if (back_at < 0) {
            // The run ended with the load under way.
            EXPECT_LE(long(s.peer.received.size()) - fell_at, long(uart_fifo_bytes));
            EXPECT_EQ(s.peer.received, text) << "case=at " << at;
            continue;
        }
        EXPECT_EQ(back_at, seen_at) << "case=at " << at;
        EXPECT_LE(seen_at - fell_at, long(uart_fifo_bytes)) << "case=at " << at;
        EXPECT_EQ(s.peer.received, text) << "everything goes once CTS is back, case=at " << at;
    }
}

// CTS falls while the driver waits for an empty transmit register, in the
// very moment the register empties: CTS is looked at after the register, so
// nothing is loaded until CTS is back.
TEST(LinePromises, CtsFallingWhileTheRegisterEmptiesHoldsTheLoad) {
    for (bool run : {false, true}) {
        PeerSession s(false);
        s.peer.room = false;
        int entries = 0;
        long sent_while_low = -1;
        s.tm.machine.at_every_entry([&] {
            ++entries;
            if (entries == 50) {
                s.peer.room = true;
                s.peer.wires.cts = false;
            }
            if (entries == 450) {
                sent_while_low = long(s.peer.received.size());
                s.peer.wires.cts = true;
            }
        });
        if (run) {
            door_puts("run of text");
        } else {
            door_putc('x');
        }
        EXPECT_EQ(sent_while_low, 0) << "case=run " << run;
        EXPECT_EQ(s.peer.received, run ? "run of text" : "x") << "case=run " << run;
    }
}

}  // namespace
