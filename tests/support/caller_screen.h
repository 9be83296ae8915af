#pragma once
// What a caller sees: an 80x25 terminal (libvterm, written by nobody here)
// fed the bytes the door sent. CP437 goes in as UTF-8, since in 8-bit mode
// libvterm would read 80h-9Fh as C1 controls.
#include <string>

struct VTerm;
struct VTermScreen;

namespace test {

class CallerScreen {
public:
    CallerScreen(int rows = 25, int cols = 80);
    ~CallerScreen();
    CallerScreen(const CallerScreen&) = delete;
    CallerScreen& operator=(const CallerScreen&) = delete;

    void feed(const std::string& cp437);
    // Row 1-based, without trailing blanks, as UTF-8.
    std::string row_text(int row) const;
    // SGR state of a cell (1-based): ANSI colour indexes 0-7 (bright adds 8 to fg).
    struct Cell {
        int fg = 7, bg = 0;
        bool bold = false, blink = false;
    };
    Cell cell(int row, int col) const;
    int cursor_row() const;  // 1-based
    int cursor_col() const;

private:
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int cols_ = 80;
};

}  // namespace test
