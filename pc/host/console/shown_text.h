#pragma once
// Text from a program (a caller's name, a message, the shell's banner, a
// socket's name) as the sysop's terminal may show it: no control byte of
// its own reaches the terminal, C1 controls (as CP437 bytes 80h-9Fh, or as
// UTF-8) included; CP437 letters become their UTF-8 glyphs.
#include <string>

namespace pc {

// One line: every control byte shown as '?'.
std::string shown_text(const std::string& text);
// Lines: their line feeds kept, each line as shown_text.
std::string shown_lines(const std::string& text);

}  // namespace pc
