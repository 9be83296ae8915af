// The start-up anchor: a trivial C++ program linked with ncurses (and the
// C++ run time, which it uses) that writes one byte and ends.
#include <curses.h>
#include <unistd.h>

#include <string>

int main() {
    // Referenced, not called: the program needs the ncurses library itself.
    static void* volatile screen_start = reinterpret_cast<void*>(&initscr);
    std::string version = screen_start ? curses_version() : "";
    char byte = version.empty() ? '?' : '!';
    return ::write(1, &byte, 1) == 1 ? 0 : 1;
}
