#pragma once
// The C and DOS open mode text ("r", "w+b", "at", ...) as open(2) flags.
#include <fcntl.h>

namespace pc::dos {

struct OpenMode {
    bool valid = false;
    int flags = 0;       // open(2) access and creation flags
    bool text = true;    // DOS text mode unless "b" is given
    char stdio[3] = {};  // the same access for fdopen/fopencookie: "r", "w+", ...
};

constexpr OpenMode parse_mode(const char* mode) {
    OpenMode m;
    if (!mode) return m;
    switch (mode[0]) {
        case 'r': m.flags = O_RDONLY; break;
        case 'w': m.flags = O_WRONLY | O_CREAT | O_TRUNC; break;
        case 'a': m.flags = O_WRONLY | O_CREAT | O_APPEND; break;
        default: return m;
    }
    m.stdio[0] = mode[0];
    bool plus = false, binary = false, text = false;
    for (const char* p = mode + 1; *p; ++p) {
        bool* seen = *p == '+' ? &plus : *p == 'b' ? &binary : *p == 't' ? &text : nullptr;
        if (!seen || *seen) return OpenMode{};
        *seen = true;
    }
    if (binary && text) return OpenMode{};
    if (plus) {
        m.flags = (m.flags & ~O_ACCMODE) | O_RDWR;
        m.stdio[1] = '+';
    }
    m.text = !binary;
    m.valid = true;
    return m;
}

}  // namespace pc::dos
