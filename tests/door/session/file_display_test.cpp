/*
 * Checks what a remote caller receives when the door shows a text file: the page prompts, the byte
 * translation, and the keys that go on, run nonstop or stop. The fixture's show writes the bytes
 * to SHOW.ANS, displays that file and returns what the scripted wire has collected in sent.
 * Answers have to be set up on the wire or in a hook before show is called, because it returns
 * only when the display is over. sent keeps growing, so a test that shows several files clears it
 * in between.
 */
#include <gtest/gtest.h>

#include <string>

#include "door/io/serial.h"
#include "door/session/door.h"
#include "door/session/file_display.h"
#include "pc/models/bios/keyboard.h"
#include "support/remote_caller.h"
#include "support/test_machine.h"

namespace {

const std::string prompt = "<N>onstop or <ENTER> for more? ";
// The 31 blanks match the 31 characters of prompt, so the whole prompt is overwritten.
const std::string eraser = "\r" + std::string(31, ' ') + "\r";
const std::string stop_prompt = "<S>top, <N>onstop or <ENTER> for more? ";

std::string lines(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + "\n";
    return s;
}

// What the caller receives for each line of the file: LF goes out as LF CR.
std::string wire_lines(int from, int to) {
    std::string s;
    for (int i = from; i <= to; ++i) s += "line " + std::to_string(i) + "\n\r";
    return s;
}

struct Display : ::testing::Test {
    test::TestMachine tm;
    test::TempDir dir;
    test::RemoteCaller caller{tm.machine, 1, 38400};
    std::shared_ptr<test::ScriptedWire> wire = caller.wire;
    std::string show(const std::string& bytes, bool stoppable = false) {
        std::string path = dir.write("SHOW.ANS", bytes);
        if (stoppable) {
            door_display_file_stoppable(path.c_str());
        } else {
            door_display_file(path.c_str());
        }
        // Output still on its way gets machine time to reach the wire before sent is read.
        pc::delay(1);
        return wire->sent;
    }
};

TEST_F(Display, PromptEveryTwentyTwoLines) {
    struct Case {
        int lines;
        std::string sent;
    } cases[] = {
        {21, wire_lines(1, 21)},
        {22, wire_lines(1, 22) + prompt + eraser},
        {23, wire_lines(1, 22) + prompt + eraser + wire_lines(23, 23)},
        {44, wire_lines(1, 22) + prompt + eraser + wire_lines(23, 44) + prompt + eraser},
    };
    for (const auto& c : cases) {
        wire->sent.clear();
        wire->typed = "\r\r";  // an answer for every prompt
        EXPECT_EQ(show(lines(c.lines)), c.sent) << "case=" << c.lines;
    }
}

TEST_F(Display, TextModeDropsCrAndStopsAtCtrlZ) {
    // The literal is split after \x1A because D and E are hex digits and would be read as part of
    // the escape.
    EXPECT_EQ(show("a\rb\r\nc\x1A"
                   "DESC record\n"),
              "ab\n\rc");
}

TEST_F(Display, ArtBytesAndSequencesPassThrough) {
    EXPECT_EQ(show("\x1b[1;33m\xDB\xB2\xFF\n"), "\x1b[1;33m\xDB\xB2\xFF\n\r");
}

TEST_F(Display, MissingFileShowsNothing) {
    door_display_file((dir / "NONE.ANS").c_str());
    pc::delay(1);
    EXPECT_EQ(wire->sent, "");
}

TEST_F(Display, StoppablePrompt) {
    // Keys typed ahead are taken (and ignored) while the text runs; the
    // sysop answers with ENTER once the prompt has gone out.
    wire->typed = "";
    // The hook outlives this body (the fixture's teardown still pumps).
    static bool answered;
    answered = false;
    tm.machine.at_every_entry([this] {
        if (!answered && wire->sent.find(stop_prompt) != std::string::npos) {
            answered = true;
            pc::key_queue(tm.machine).push(0x1C0D);
        }
    });
    EXPECT_EQ(show(lines(22), true),
              wire_lines(1, 22) + stop_prompt + "\r" + std::string(39, ' ') + "\r");
}

TEST_F(Display, NonstopInEitherCase) {
    for (const char* answer : {"N", "n"}) {
        wire->sent.clear();
        wire->typed = answer;
        EXPECT_EQ(show(lines(66)), wire_lines(1, 22) + prompt + eraser + wire_lines(23, 66))
            << "case=" << answer;
    }
}

TEST_F(Display, KeysTypedMeanwhileWaitForThePromptAndOthersAreIgnored) {
    wire->typed = "x?\r";
    EXPECT_EQ(show(lines(23)), wire_lines(1, 22) + prompt + eraser + wire_lines(23, 23));
    EXPECT_EQ(com_char_ready(), 0);
}

TEST_F(Display, PromptLineDoesNotCount) {
    wire->typed = "\r\r";
    EXPECT_EQ(show(lines(45)), wire_lines(1, 22) + prompt + eraser + wire_lines(23, 44) + prompt +
                                   eraser + wire_lines(45, 45));
}

TEST_F(Display, StoppableSpaceEndsAtOnceWithGrey) {
    wire->typed = ' ';
    EXPECT_EQ(show(lines(30), true), "l\n\r\x1b[0;37;40m");
}

TEST_F(Display, StoppableStopAtThePrompt) {
    // The wire sends the key only once the prompt is out; typed ahead, it would be swallowed while
    // the text runs.
    wire->answer_after = stop_prompt;
    wire->answer = "s";
    EXPECT_EQ(show(lines(30), true),
              wire_lines(1, 22) + stop_prompt + "\r" + std::string(39, ' ') + "\r");
}

TEST(DisplayLocal, KeyWaitingWithoutAPort) {
    test::TestMachine tm;
    DoorSession = {};
    EXPECT_EQ(door_key_waiting(), 0);
}

}  // namespace
