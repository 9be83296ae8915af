#pragma once
// What a caller sees: a terminal (libvterm, written by nobody here), 80x25
// unless told, fed the bytes the door sent, read back by row and column
// (both from 1). CP437 goes in as UTF-8, since in 8-bit mode libvterm would
// read 80h-9Fh as C1 controls; the one helper every test and benchmark uses.
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace test {

class CallerScreen {
public:
    CallerScreen(int rows = 25, int cols = 80);
    ~CallerScreen();
    CallerScreen(const CallerScreen&) = delete;
    CallerScreen& operator=(const CallerScreen&) = delete;

    // CP437 bytes as a caller's terminal receives them, split anywhere. The
    // SCO cursor save and restore (CSI s, CSI u) reach libvterm as DECSC and
    // DECRC: it reads CSI s as DECSLRM.
    void feed(const std::string& cp437);
    // A UTF-8 caller's line: as feed, but the text is UTF-8 already.
    void feed_caller_utf8(const std::string& utf8);
    // Bytes that are UTF-8 already (a terminal renderer's output), as they are.
    void feed_utf8(std::string_view utf8);

    // Row 1-based, without trailing blanks, as UTF-8.
    std::string row_text(int row) const;
    // The characters from row, col on as CP437 bytes: a blank for an empty
    // cell, '?' for a character outside CP437.
    std::string text(int row, int col, int count) const;
    // The character of a cell; a blank for an empty one.
    char32_t code_point(int row, int col) const;

    // SGR state of a cell: ANSI colour indexes (0-7, bright adds 8 to fg),
    // the defaults read as 7 on 0.
    struct Cell {
        int fg = 7, bg = 0;
        bool bold = false, blink = false, underline = false;
    };
    Cell cell(int row, int col) const;
    // The IBM colour 0-15 of a cell's foreground (bright when bold) or
    // background; -1 for the terminal's default colour.
    int foreground(int row, int col) const;
    int background(int row, int col) const;
    // The cell as an IBM text attribute: the defaults are light grey on
    // black, bold sets bit 3, blink bit 7; -1 for a colour outside the 16.
    int attribute(int row, int col) const;

    int cursor_row() const;  // 1-based
    int cursor_col() const;

private:
    void feed_line(const std::string& bytes, bool cp437);
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int cols_ = 80;
    std::string pending_;  // the start of a sequence split between two feeds
};

// CP437 bytes as UTF-8: controls (00h-1Fh, 7Fh) as they are, every other
// byte as its character.
std::string utf8_of_cp437(const std::string& cp437);
// One CP437 byte as UTF-8, controls included as their bytes.
std::string cp437_to_utf8(unsigned char byte);
// The CP437 byte of a character (below 80h the character itself); 0 outside CP437.
unsigned char unicode_to_cp437(char32_t cp);

}  // namespace test
