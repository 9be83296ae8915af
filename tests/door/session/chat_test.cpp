// Sysop chat with a scripted sysop at the local keyboard and a scripted
// caller on the line: the split screen with ANSI, one stream without.
#include <gtest/gtest.h>

#include "door/io/output.h"
#include "session_fixture.h"

namespace {

// Extended keys are 256 plus the scan code, so F10 is 324.
constexpr int f10 = 256 + 0x44;
constexpr int up = 256 + 0x48;

bool contains(const std::string& s, const std::string& part) {
    return s.find(part) != std::string::npos;
}

// Kept apart from the gtest fixture so that table tests can make a fresh session for each case,
// while Chat inherits the same helpers.
struct ChatSession {
    test::SessionMachine sm;
    std::shared_ptr<test::ScriptedWire> wire;
    void start(bool ansi) {
        wire = sm.remote(ansi);
        // Gives the screen a known state to come back to: colour 12 on 1 is attribute 0x1C, and
        // the two line feeds put BEFORE in row 3, leaving the cursor in column 7. The wire's
        // record is then cleared, so tests see only what the chat sends.
        door_set_color(12, 1);
        door_puts("\n\nBEFORE");
        wire->sent.clear();
    }
    // F10, the keys, then ESC once `ready` holds (or ten seconds on, when it
    // never does), and a last key for the door.
    int chat(const std::string& keys, std::function<bool()> ready) {
        sm.type({{f10, nullptr}});
        sm.type_text(keys);
        // The deadline is set at the first poll, not when the key is queued, so the ten seconds
        // start once ESC is being waited for. The value lives on in the lambda's own copy between
        // polls.
        int64_t deadline = 0;
        sm.type({{27,
                  [this, ready, deadline]() mutable {
                      if (deadline == 0) deadline = sm.elapsed_ms() + 10'000;
                      return ready() || sm.elapsed_ms() > deadline;
                  }},
                 {'z', nullptr}});
        int got = 0;
        // The whole chat runs inside door_get_key. F10 and the keys typed in the chat are used up
        // there, and the call returns just the last key; nullopt means that the program did not
        // exit.
        EXPECT_EQ(sm.tm.run([&] { got = door_get_key(); }), std::nullopt);
        pc::delay(1);
        return got;
    }
};

struct Chat : ::testing::Test, ChatSession {};

TEST_F(Chat, SplitScreenBothSidesAndTheScreenPutBack) {
    start(true);
    wire->typed = "yo%d";
    std::string row1, row11, row12;
    int attr1 = 0, attr12 = 0, attr_sep = 0, attr_title = 0;
    int in_chat = 0;
    // The chat screen is gone by the time chat() returns, so text, attributes and flag are copied
    // here, while ESC is still held back. Returning false until the caller's text is drawn keeps
    // the copy from being taken too early.
    int got = chat("HI", [&] {
        if (sm.text(12, 1, 4) != "yo%d") return false;
        row1 = sm.text(1, 1, 4), row11 = sm.text(11, 1, 80), row12 = sm.text(12, 1, 4);
        attr1 = sm.attr(1, 1), attr12 = sm.attr(12, 1), attr_sep = sm.attr(11, 1),
        attr_title = sm.attr(11, 35);
        in_chat = DoorSession.in_chat;
        return true;
    });
    EXPECT_EQ(got, 'z');
    EXPECT_EQ(in_chat, 1);
    EXPECT_EQ(row1, "HI  ");
    EXPECT_EQ(attr1, 0x0F);
    EXPECT_EQ(row12, "yo%d") << "caller text is shown, never used as a format";
    EXPECT_EQ(attr12, 0x0B);
    // 32 + 13 + 35 fill the 80 columns. The title starts in column 33, so the attribute taken at
    // column 35 is that of its first letter.
    EXPECT_EQ(row11, std::string(32, '\xCD') + "[ Chat Mode ]" + std::string(35, '\xCD'));
    EXPECT_EQ(attr_sep, 0x0E);
    EXPECT_EQ(attr_title, 0x0A);
    EXPECT_EQ(DoorSession.in_chat, 0);
    EXPECT_EQ(sm.text(3, 1, 6), "BEFORE");
    EXPECT_EQ(sm.attr(3, 1), 0x1C);
    // The sysop's "HI" must be gone from row 1, which was blank before the chat.
    EXPECT_EQ(sm.text(1, 1, 2), "  ");
    EXPECT_EQ(cursor_row(), 3);
    EXPECT_EQ(cursor_col(), 7);
    EXPECT_TRUE(contains(wire->sent, "\x1b[0;1;31;44mBEFORE"))
        << "the caller's screen is sent back in colour";
}

TEST(ChatWindows, WordWrap) {
    // Split screen: rows 1 and 2 of the sysop's window. One stream: the
    // cursor's row (row2) and the one above it (row1).
    struct Case {
        std::string name;
        bool ansi;
        std::string keys, row1, row2;
    } cases[] = {
        {"last word moves", true, std::string(74, 'a') + " bbbbc",
         std::string(74, 'a') + std::string(6, ' '), "bbbbc"},
        {"no blank", true, std::string(79, 'a') + "X", std::string(79, 'a') + " ", "X"},
        {"blank in column 79", true, std::string(78, 'a') + " Y", std::string(78, 'a') + "  ", "Y"},
        {"backspace stops at column 1", true, "\b\bQ\bR", "R", ""},
        {"one stream: last word moves", false, std::string(74, 'a') + " bbbbc",
         std::string(74, 'a') + std::string(6, ' '), "bbbbc "},
    };
    // The character that would land in column 80 causes the wrap. With 74 letters and a blank,
    // "bbbb" fills columns 76 to 79; the 'c' then takes the whole word to the next row and blanks
    // are left behind. A row without a blank keeps its 79 letters, and only the new character
    // moves on.
    for (const Case& c : cases) {
        ChatSession t;
        t.start(c.ansi);
        std::string r1, r2;
        t.chat(c.keys, [&] {
            // In one stream the text has no fixed row, so the rows are found from the cursor,
            // which has moved on to the second one.
            int first = c.ansi ? 1 : cursor_row() - 1;
            r1 = t.sm.text(first, 1, int(c.row1.size()));
            r2 = t.sm.text(first + 1, 1, int(c.row2.size()));
            // If the rows never match, the deadline in chat() lets ESC through, and r1 and r2 hold
            // the last text seen for the failure message.
            return r1 == c.row1 && r2 == c.row2;
        });
        EXPECT_EQ(r1, c.row1) << "case=" << c.name;
        EXPECT_EQ(r2, c.row2) << "case=" << c.name;
    }
}

// The up arrow is 256 + 0x48; its low byte 0x48 is the letter 'H', which is what the sysop's
// window shows.
TEST_F(Chat, ExtendedKeyGoesOutAsItsLowByte) {
    start(true);
    std::string r1;
    sm.type({{f10, nullptr}, {up, nullptr}});
    sm.type({{27, [&] { return (r1 = sm.text(1, 1, 1)) == "H"; }}, {'z', nullptr}});
    EXPECT_EQ(sm.tm.run([&] { door_get_key(); }), std::nullopt);
    EXPECT_EQ(r1, "H");
}

TEST(ChatWindows, EachScrollsAfterTenEnters) {
    // Eleven lines into one window of ten rows; the other window's first
    // row stays blank.
    struct Case {
        std::string name, typed, keys;
        int top, other_top;  // first rows of the window and of the other one
        int last_row;        // where the eleventh line ends up
        char last;
        std::string rows;
    } cases[] = {
        {"caller", "A\rB\rC\rD\rE\rF\rG\rH\rI\rJ\rK", "", 12, 1, 16, 'K', "GHIJK     "},
        {"sysop", "", "1\r2\r3\r4\r5\r6\r7\r8\r9\r0\rX", 1, 12, 5, 'X', "7890X     "},
    };
    // The tenth Enter comes on the window's last row and scrolls up six rows at once. For the
    // caller, A to F disappear, G to J move to rows 12 to 15 and K goes in row 16, with five blank
    // rows below.
    for (const Case& c : cases) {
        ChatSession t;
        t.start(true);
        t.wire->typed = c.typed;
        std::string rows, other;
        t.chat(c.keys, [&] {
            rows.clear();
            for (int r = c.top; r < c.top + 10; ++r) rows += char(t.sm.ch(r, 1));
            other = t.sm.text(c.other_top, 1, 1);
            return t.sm.ch(c.last_row, 1) == c.last;
        });
        EXPECT_EQ(rows, c.rows) << "case=" << c.name;
        EXPECT_EQ(other, " ") << "case=" << c.name;
    }
}

TEST_F(Chat, CallerEscapeIsShownNotObeyed) {
    start(true);
    wire->typed = "\x1bq";
    // The caller's ESC takes column 1 like any other character, which puts the 'q' in column 2.
    // Only an ESC from the sysop's keyboard ends the chat.
    int got = chat("", [&] { return sm.ch(12, 2) == 'q'; });
    EXPECT_EQ(got, 'z');
}

TEST(ChatEnd, OnCarrierLossInEitherMode) {
    for (bool ansi : {true, false}) {
        ChatSession t;
        t.start(ansi);
        t.sm.type({{f10, nullptr}});
        bool in_chat = false;
        // No key follows F10, so the chat can end only through the loss of carrier five seconds
        // later. The flag is read just before the drop to show that the chat was running then.
        t.sm.at_ms(t.sm.elapsed_ms() + 5000, [&] {
            in_chat = DoorSession.in_chat == 1;
            t.wire->modem.dcd = false;
        });
        // An exit code of 0 means that the program ended inside the chat; a return from
        // door_get_key would give nullopt.
        EXPECT_EQ(t.sm.tm.run([] { door_get_key(); }), 0) << "case=ansi " << ansi;
        EXPECT_TRUE(in_chat) << "case=ansi " << ansi;
    }
}

TEST_F(Chat, SingleStream) {
    start(false);
    wire->typed = "\x1byo";
    int64_t t0 = 0;
    int got = chat("hi\r", [&] {
        if (!contains(wire->sent, "yo") || !contains(wire->sent, "hi")) return false;
        // The time is taken when both sides' text has reached the wire, just before ESC is let
        // through, so the difference measured below covers the end of the chat.
        t0 = sm.elapsed_ms();
        return true;
    });
    EXPECT_EQ(got, 'z');
    EXPECT_GE(sm.elapsed_ms() - t0, 1000) << "a second's pause before the redraw";
    const std::string& s = wire->sent;
    EXPECT_TRUE(contains(s, "\n\rChat mode entered..........\n\r")) << s;
    EXPECT_TRUE(contains(s, "hi\n\r\n\r")) << s;
    EXPECT_TRUE(contains(s, "\x1byo")) << s;
    EXPECT_TRUE(contains(s, "\n\rChat mode ended..........\n\r")) << s;
    // After the redraw the caller's cursor must again stand right behind BEFORE: the blank moves
    // it to column 8, and the backspace, blank and backspace bring it back to column 7. Together
    // that is 6 + 4 characters.
    EXPECT_EQ(s.substr(s.size() - 10), "BEFORE \b \b") << s;
    EXPECT_EQ(DoorSession.in_chat, 0);
}

}  // namespace
