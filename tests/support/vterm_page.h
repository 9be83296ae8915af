#pragma once
// An 80x25 ANSI terminal that nobody here wrote (libvterm), fed the CP437
// bytes a caller receives, to read back texts and colours by row and column.
#include <cstddef>
#include <string>

struct VTerm;
struct VTermScreen;

namespace test {

class VtermPage {
public:
    VtermPage(int rows = 25, int cols = 80);
    ~VtermPage();
    VtermPage(const VtermPage&) = delete;
    VtermPage& operator=(const VtermPage&) = delete;

    // CP437 bytes as a caller's terminal receives them (split anywhere).
    void feed(const std::string& cp437);
    // Bytes that are UTF-8 already, as a UTF-8 caller's terminal receives them.
    void feed_utf8(const std::string& utf8);
    // The characters from row, col (both from 1), as CP437 bytes; a blank for an empty cell.
    std::string text(int row, int col, int count) const;
    // The IBM colour 0-15 of a cell's foreground (bright when bold), -1 for the default.
    int foreground(int row, int col) const;
    int background(int row, int col) const;
    int cursor_row() const;
    int cursor_col() const;

private:
    void feed_bytes(const std::string& bytes, bool cp437);
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    std::string pending_;
};

// One byte of CP437 as UTF-8, and back (0 for a code point outside CP437).
std::string cp437_to_utf8(unsigned char byte);
unsigned char unicode_to_cp437(char32_t cp);

}  // namespace test
