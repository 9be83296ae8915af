// The status rows: where each text stands, the fill, the cursor left alone.
#include <gtest/gtest.h>

#include <cstring>

#include "session_fixture.h"

namespace {

// The title is centred: 13 characters leave 67 free, 33 of them to the left, so it starts in
// column 34. Both time texts fill columns 66 to 79, and column 80 stays blank.
TEST(StatusLine, CallerView) {
    test::SessionMachine sm;
    sm.local("JOHN SMITH");
    std::strcpy(DoorSession.program_title, "MiRRoWaY v2.2");  // 13 characters
    DoorSession.security_level = 250;
    // The cursor is parked away from the status rows, so drawing that failed to put it back would
    // show below.
    cursor_move(7, 9);
    door_status_line();
    EXPECT_EQ(sm.text(24, 1, 80), " JOHN SMITH" + std::string(22, ' ') + "MiRRoWaY v2.2" +
                                      std::string(19, ' ') + "Time On  :   0" + " ");
    EXPECT_EQ(sm.text(25, 1, 80), " Security Level: 250" + std::string(12, ' ') +
                                      "[HOME] For Help" + std::string(4, ' ') + "(LOCAL)" +
                                      std::string(7, ' ') + "Time Left:  60" + " ");
    for (int col = 1; col <= 80; ++col) {
        EXPECT_EQ(sm.attr(24, col), 0x70) << "col=" << col;
        EXPECT_EQ(sm.attr(25, col), 0x70) << "col=" << col;
    }
    EXPECT_EQ(cursor_row(), 7);
    EXPECT_EQ(cursor_col(), 9);
    EXPECT_EQ(cursor_visible(), 1);
}

// The speed text is centred too: its column is 55 less half its length, rounded down. Six and
// seven characters start in column 52, eight in 51. A one-letter title lands in column 40, which
// stays blank without a title.
TEST(StatusLine, SpeedTextAndTitle) {
    struct Case {
        int32_t baud;
        int fossil;
        const char* title;
        int speed_col;
        const char* speed;
    } cases[] = {{2400, 0, "", 52, "(2400)"},
                 {2400, 1, "T", 52, "(2400F)"},
                 {115200, 0, "", 51, "(115200)"}};
    for (const Case& c : cases) {
        test::SessionMachine sm;
        sm.local("A");
        // Speed and driver are set straight in the record after a local start, so no line has to
        // be opened.
        DoorSession.baud = c.baud;
        DoorSession.fossil = int16_t(c.fossil);
        std::strcpy(DoorSession.program_title, c.title);
        door_status_line();
        EXPECT_EQ(sm.text(25, c.speed_col, int(std::strlen(c.speed))), c.speed)
            << "case=" << c.speed;
        EXPECT_EQ(sm.ch(24, 40), c.title[0] ? c.title[0] : ' ') << "case=" << c.speed;
    }
}

// A name starts in column 2, so 80 characters would run one cell past the row, which in screen
// memory is column 1 of row 25. Column 80 shows the last cell that may be written, and the start
// of row 25 must be intact. With both texts long, the title lies over the name.
TEST(StatusLine, LongTextsStopAtColumn80OfTheirRow) {
    struct Case {
        const char* name;
        std::string user, title;
        char row24_col80;
    };
    const Case cases[] = {
        {"80-character name", std::string(80, 'N'), "T", 'N'},
        {"80-character title", "A", std::string(80, 'T'), 'T'},
        {"both", std::string(80, 'N'), std::string(80, 'T'), 'T'},
    };
    for (const Case& c : cases) {
        test::SessionMachine sm;
        sm.local("A");
        std::strcpy(DoorSession.user_name, c.user.c_str());
        std::strcpy(DoorSession.program_title, c.title.c_str());
        door_status_line();
        EXPECT_EQ(sm.ch(24, 80), c.row24_col80) << "case=" << c.name;
        EXPECT_EQ(sm.text(25, 1, 20), " Security Level: 0  ") << "case=" << c.name;
    }
}

TEST(StatusLine, DisabledDrawsNothing) {
    test::SessionMachine sm;
    sm.local("A");
    // The fill has to come after the session start, since door_init draws the status rows itself.
    // Any later drawing would replace these marks.
    screen_fill(24, 1, 25, 80, '#', 0x1E);
    DoorSession.status_enabled = 0;
    door_status_line();
    EXPECT_EQ(sm.ch(24, 2), '#');
    EXPECT_EQ(sm.attr(25, 80), 0x1E);
}

}  // namespace
