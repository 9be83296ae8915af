#pragma once
// A BBS tree in a temporary directory seen as C:\BBS\, a machine on the test
// clock, and the record-file objects closed again after each test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bbsdata/environment.h"
#include "support/test_machine.h"

namespace test {

inline pc::Config bbs_config(const std::string& root, bool share = true) {
    pc::Config c;
    c.drives['C' - 'A'] = root;
    c.share = share;
    return c;
}

class BbsFixture : public ::testing::Test {
protected:
    TempDir dir;
    std::optional<TestMachine> tm;

    void SetUp() override { start(true); }
    void TearDown() override { close_all_streams(); }

    // A fresh machine (and state) with or without SHARE.
    void start(bool share) {
        close_all_streams();
        tm.reset();
        tm.emplace(bbs_config(dir.path(), share));
        std::strcpy(main_dir, "C:\\BBS\\");
        std::strcpy(node_dir, "C:\\BBS\\");
        share_installed = share ? 1 : 0;
        datafile_error = default_error_report;
    }
    std::string bbs(const std::string& name) const { return "bbs/" + name; }
    int64_t elapsed_ms() { return tm->machine.elapsed_ns() / 1'000'000; }
    std::string console() { return tm->console.output; }
};

// n bytes where byte i is i mod 251, so every offset reads back distinct.
inline std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char(i % 251);
    return s;
}

}  // namespace test
