// The start-up anchor: a trivial C++ program linked with ncurses (and the
// C++ run time, which it uses) that writes one byte and ends.
#include <curses.h>
#include <unistd.h>

#include <string>

int main() {
    std::string version = curses_version();
    char byte = version.empty() ? '?' : '!';
    return ::write(1, &byte, 1) == 1 ? 0 : 1;
}
