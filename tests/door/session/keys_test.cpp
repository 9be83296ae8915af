// The session clock, door_get_key's watch on time, inactivity and carrier,
// and the sysop keys it hands on.
#include <gtest/gtest.h>

#include "door/io/output.h"
#include "session_fixture.h"

namespace {

namespace key {
constexpr int f6 = 256 + 0x40, f7 = 256 + 0x41, f9 = 256 + 0x43;
constexpr int home = 256 + 0x47, up = 256 + 0x48;
}  // namespace key

bool contains(const std::string& s, const std::string& part) {
    return s.find(part) != std::string::npos;
}

TEST(Clock, MinutesOnAcrossMidnight) {
    test::SessionMachine sm(pc::local_time_ns(2026, 12, 24, 23, 58, 0));
    sm.local();
    EXPECT_EQ(door_minutes_on(), 0);
    // 210 seconds after 23:58:00 is 00:01:30 the next day. Those 3.5 minutes count as 3, which
    // leaves 57 of 60.
    sm.tm.clock.advance_ms(210'000);  // 00:01:30
    EXPECT_EQ(door_minutes_on(), 3);
    EXPECT_EQ(door_time_left(), 57);
}

TEST(Keys, InactivityEndsAfterThreeIdleMinutes) {
    test::SessionMachine sm;
    auto wire = sm.remote();
    int64_t start = sm.elapsed_ms();
    std::string time_on_at_62s;
    // The status line is sampled during the wait, because nothing but door_get_key's own loop can
    // have redrawn it by then.
    sm.at_ms(start + 62'000, [&] { time_on_at_62s = sm.text(24, 66, 14); });
    EXPECT_EQ(sm.tm.run([] { door_get_key(); }), 0);
    int64_t waited = sm.elapsed_ms() - start - 2000;  // both one-second pauses
    EXPECT_GE(waited, 183'000);
    EXPECT_LT(waited, 184'000);
    EXPECT_EQ(time_on_at_62s, "Time On  :   1") << "redrawn after the first interval";
    EXPECT_TRUE(contains(wire->sent, "\x1b[0;1;33;40m\n\rKeyboard input time has expired!\n\r"))
        << wire->sent;
}

TEST(Keys, AKeyRenewsTheInactivityCount) {
    test::SessionMachine sm;
    auto wire = sm.remote();
    int64_t start = sm.elapsed_ms();
    sm.at_ms(start + 150'000, [&] { wire->typed += "k"; });
    int first = 0;
    EXPECT_EQ(sm.tm.run([&] {
        first = door_get_key();
        door_get_key();
    }),
              0);
    EXPECT_EQ(first, 'k');
    // The key at 150 seconds starts a new count, so the end comes no sooner than 333 seconds.
    // Without the renewal it would come at about 183.
    EXPECT_GE(sm.elapsed_ms() - start - 2000, 150'000 + 183'000);
}

TEST(Keys, TimeLimitEnds) {
    test::SessionMachine sm;
    auto wire = sm.remote();
    // With a limit of 0 the time is up from the start, so the first call returns only because the
    // key is looked for before the clock.
    DoorSession.time_limit = 0;
    wire->typed = "a";
    int got = 0;
    EXPECT_EQ(sm.tm.run([&] {
        got = door_get_key();
        door_get_key();
    }),
              0);
    EXPECT_EQ(got, 'a') << "a key already waiting comes first";
    EXPECT_TRUE(contains(wire->sent, "\n\rSorry, your time has expired!\n\r")) << wire->sent;
}

TEST(Keys, CarrierLossEndsWithoutAMessage) {
    test::SessionMachine sm;
    auto wire = sm.remote();
    int64_t start = sm.elapsed_ms();
    sm.at_ms(start + 5000, [&] { wire->modem.dcd = false; });
    wire->sent.clear();
    EXPECT_EQ(sm.tm.run([] { door_get_key(); }), 0);
    // The carrier drops at 5 seconds, so the loss has to be noticed and the session ended within 3
    // more, long before inactivity could end it.
    EXPECT_LT(sm.elapsed_ms() - start, 8000);
    EXPECT_FALSE(contains(wire->sent, "expired"));
}

TEST(Keys, TakeAndGiveTime) {
    test::SessionMachine sm;
    auto wire = sm.remote();
    DoorSession.time_limit = 7;
    // F7 is handled inside door_get_key, which goes on waiting; the x gives that call something to
    // return.
    sm.type({{key::f7, nullptr}, {'x', nullptr}});
    EXPECT_EQ(sm.tm.run([] { EXPECT_EQ(door_get_key(), 'x'); }), std::nullopt);
    EXPECT_EQ(DoorSession.time_limit, 12);
    EXPECT_EQ(sm.text(25, 66, 14), "Time Left:  12");
    // Three presses: 12, 7, 2, then -3 shown; HOME only once it is.
    std::string shown;
    sm.type({{key::f6, nullptr}, {key::f6, nullptr}, {key::f6, nullptr}});
    // The function is a condition that holds HOME back until it returns true. It also saves the
    // status text, which can't be read later because the exit clears the screen.
    sm.type({{key::home, [&] {
                  shown = sm.text(25, 66, 14);
                  return shown == "Time Left:  -3";
              }}});
    EXPECT_EQ(sm.tm.run([] { door_get_key(); }), 0);
    // 12 less three times 5 is -3; the limit isn't held at 0.
    EXPECT_EQ(DoorSession.time_limit, -3);
    EXPECT_EQ(shown, "Time Left:  -3");
    EXPECT_EQ(DoorSession.status_help, 1) << "HOME came while the wait went on";
    EXPECT_TRUE(contains(wire->sent, "Sorry, your time has expired!")) << wire->sent;
}

TEST(Keys, HomeTogglesTheHelp) {
    test::SessionMachine sm;
    sm.local("JOHN SMITH");
    // HOME is never returned, so a plain key follows it to end the call.
    sm.type({{key::home, nullptr}, {'a', nullptr}});
    EXPECT_EQ(door_get_key(), 'a');
    EXPECT_EQ(DoorSession.status_help, 1);
    // The help takes the place of the caller's name on row 24, and the second HOME brings the name
    // back.
    EXPECT_EQ(sm.text(24, 2, 19), "[F6] Take 5 Minutes");
    EXPECT_EQ(sm.text(24, 30, 21), "[ALT]+[D] Drop To DOS");
    EXPECT_EQ(sm.text(24, 65, 14), "[F9] Quit Door");
    EXPECT_EQ(sm.text(25, 2, 19), "[F7] Give 5 Minutes");
    EXPECT_EQ(sm.text(25, 30, 15), "[F10] Chat Mode");
    sm.type({{key::home, nullptr}, {'b', nullptr}});
    EXPECT_EQ(door_get_key(), 'b');
    EXPECT_EQ(DoorSession.status_help, 0);
    EXPECT_EQ(sm.text(24, 2, 10), "JOHN SMITH");
}

TEST(Keys, F9EndsWithStatusZeroThroughTheExitHandler) {
    test::SessionMachine sm;
    auto wire = sm.remote();
    sm.type({{key::f9, nullptr}});
    wire->sent.clear();
    EXPECT_EQ(sm.tm.run([] { door_get_key(); }), 0);
    EXPECT_EQ(sm.ch(24, 2), ' ') << "door_exit cleared the screen";
    EXPECT_EQ(sm.attr(24, 2), 7);
    EXPECT_EQ(wire->sent, "\x1b[0;37;40m") << "door_exit's colour reset, no message";
}

TEST(Keys, OtherKeysPassUnchanged) {
    test::SessionMachine sm;
    sm.local();
    sm.type({{key::up, nullptr}, {13, nullptr}, {27, nullptr}});
    // The up arrow, scan code 0x48, is 256 + 72.
    EXPECT_EQ(door_get_key(), 328);
    EXPECT_EQ(door_get_key(), 13);
    EXPECT_EQ(door_get_key(), 27);
}

TEST(Keys, CallerBytesAreNeverSysopKeys) {
    // Static, so that the hook can set it without a capture.
    static bool shell_ran = false;
    test::SessionMachine sm;
    auto wire = sm.remote();
    DoorSession.dos_shell_hook = [] { shell_ran = true; };
    // What a local ALT+D, F6, F7, F9, F10 and HOME are in BIOS form, and
    // their escape sequences on a terminal.
    const std::string bytes = std::string("\0\x20\0\x40\0\x41\0\x43\0\x44\0\x47", 12) +
                              "\x1b"
                              "d\x1b[17~\x1b[H";
    // The first part of the text is built with a length of 12 because it starts with a NUL, where
    // a plain literal would end.
    wire->typed = bytes;
    std::string got;
    EXPECT_EQ(sm.tm.run([&] {
        // One call for each byte sent: a byte taken as a sysop key would leave the last call
        // waiting until the inactivity limit ended the session.
        for (size_t i = 0; i < bytes.size(); ++i) got += char(door_get_key());
    }),
              std::nullopt);
    EXPECT_EQ(got, bytes);
    EXPECT_FALSE(shell_ran);
    EXPECT_EQ(DoorSession.time_limit, 60);
    EXPECT_EQ(DoorSession.status_help, 0);
    EXPECT_EQ(DoorSession.in_chat, 0);
}

// The keyboard is looked at first, and finds nothing: that must not cost a
// tick for every byte of a burst the caller typed.
TEST(Keys, ACallersBurstIsReadAtOnce) {
    for (bool fossil : {false, true}) {
        test::SessionMachine sm(pc::local_time_ns(2026, 12, 24, 12, 0, 0), fossil);
        auto wire = fossil ? test::attach_scripted_fossil(sm.tm.machine) : nullptr;
        if (fossil) {
            sm.kit_file("TRIBBS");
            sm.drop("TRIBBS.SYS", test::dos_lines(19, {{2, "JO"}, {12, "2"}, {13, "2400"}}));
            sm.init();
        } else {
            wire = sm.remote();
        }
        const std::string burst = "the quick brown fox jumps";
        wire->typed = burst;
        int64_t start_ms = sm.elapsed_ms();
        std::string got;
        EXPECT_EQ(sm.tm.run([&] {
            for (size_t i = 0; i < burst.size(); ++i) got += char(door_get_key());
        }),
                  std::nullopt);
        EXPECT_EQ(got, burst) << "case=" << (fossil ? "fossil" : "uart");
        // The burst has 25 characters; a tick spent on each would take 25 ticks, far over this
        // limit of three.
        EXPECT_LT(sm.elapsed_ms() - start_ms, 3 * pc::Machine::tick_ms)
            << "case=" << (fossil ? "fossil" : "uart");
    }
}

TEST(Keys, LocalSessionReadsNoSerialByte) {
    test::SessionMachine sm;
    auto wire = test::attach_scripted_com(sm.tm.machine, 0);
    // These bytes wait on a port that the local session must leave alone, so the key returned is
    // the a from the keyboard.
    wire->typed = "zz";
    sm.local();
    sm.type({{'a', nullptr}});
    EXPECT_EQ(door_get_key(), 'a');
}

TEST(Keys, GetLine) {
    test::SessionMachine sm;
    sm.local();
    // The first backspace finds an empty line and does nothing. A buffer of 10 keeps nine
    // characters and the NUL, so jkl is refused, the next backspace removes i, and Z takes its
    // place.
    sm.type_text(
        "\b"
        "abcdefghijkl\bZ\r");
    char buf[10];
    EXPECT_STREQ(door_get_line(buf, 10), "abcdefghZ");
    // The buffer still holds the previous text, so ENTER alone has to overwrite it with an empty
    // string.
    sm.type_text("\r");
    EXPECT_STREQ(door_get_line(buf, 10), "");
}

}  // namespace
