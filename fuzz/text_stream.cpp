// DOS text-mode streams on arbitrary file bytes. Read back in "rt" with
// fgets and fgetc (buffer sizes the input chooses), a file gives its bytes up
// to the first Ctrl-Z with every CR gone; rewound, it gives them again.
// Written in "wt", every LF reaches the file as CR LF.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/models/dos/files.h"
#include "support/test_machine.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "text stream fuzz: %s\n", what);
    std::abort();
}

std::string text_of(const std::string& bytes) {
    std::string want;
    for (char c : bytes) {
        if (c == 0x1A) break;
        if (c != '\r') want += c;
    }
    return want;
}

// fgets and fgetc as `sizes` says, until the end.
std::string read_back(FILE* f, const std::string& sizes) {
    std::string got;
    char buf[300];
    for (size_t k = 0;; ++k) {
        // 0: one fgetc; else an fgets of 2-255 bytes (fgets of 1 reads nothing).
        int n = sizes.empty() ? 0 : uint8_t(sizes[k % sizes.size()]);
        if (n == 1) n = 2;
        if (n == 0) {
            int c = std::fgetc(f);
            if (c == EOF) break;
            got += char(c);
            continue;
        }
        // The file may hold NULs: the terminator is the last NUL in the
        // buffer, since fgets leaves the cells after it as they were.
        std::memset(buf, 0xAA, sizeof buf);
        if (!std::fgets(buf, n, f)) break;
        size_t len = size_t(n) - 1;
        while (buf[len] != '\0') --len;
        got.append(buf, len);
    }
    return got;
}

}  // namespace

// Input: a byte n, n bytes of read sizes, then the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t n = std::min<size_t>(data[0] % 8, size - 1);
    std::string sizes(reinterpret_cast<const char*>(data + 1), n);
    std::string bytes(reinterpret_cast<const char*>(data + 1 + n), size - 1 - n);

    static test::TempDir dir;
    static test::TestMachine tm([] {
        pc::Config config;
        config.drives['C' - 'A'] = dir.path();
        return config;
    }());
    dir.write("FILE.TXT", bytes);

    std::string want = text_of(bytes);
    FILE* f = pc::dos::fopen("C:\\FILE.TXT", "rt");
    if (!f) fail("the file did not open");
    std::string got = read_back(f, sizes);
    if (got.find('\r') != std::string::npos) fail("a CR was read");
    if (got != want) fail("text read differs from the file's bytes before Ctrl-Z without CRs");
    std::rewind(f);
    if (read_back(f, "") != want) fail("read after a rewind differs");
    std::fclose(f);

    f = pc::dos::fopen("C:\\OUT.TXT", "wt");
    if (!f) fail("the output file did not open");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    std::string written = dir.read("OUT.TXT");
    std::string expanded;
    for (char c : bytes) {
        if (c == '\n') expanded += '\r';
        expanded += c;
    }
    if (written != expanded) fail("text written is not the bytes with LF as CR LF");
    return 0;
}
