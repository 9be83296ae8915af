// names.dat: whole entries of up to 34 characters, letters a-z without case.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "lock/lock.h"

namespace {

// The caller's name is passed with its line end, as the cases below spell it.
bool listed(const std::string& list, const char* name) {
    FILE* f = std::tmpfile();
    std::fwrite(list.data(), 1, list.size(), f);
    // A stream needs repositioning between writing and reading, and the search has to start at the
    // first entry.
    std::rewind(f);
    bool found = lock::names_list_has(f, name);
    std::fclose(f);
    return found;
}

TEST(NamesList, MatchesWholeEntries) {
    const std::string name34(34, 'A');
    struct Case {
        const char* name;
        std::string list;
        std::string caller;
        bool exempt;
    };
    // Because the name carries its newline, a last entry without one can't match. Only a-z fold,
    // so 0x84 and 0x8E stay different. A line that is too long must neither match by its tail, as
    // in 35 x's and then Bob, nor hide the entry after it.
    const Case cases[] = {
        {"exact", "Bob\nSysop\n", "Sysop\n", true},
        {"case of a-z", "sYSOP\n", "Sysop\n", true},
        {"other bytes exact", "\x84va\n", "\x8eVA\n", false},
        {"trailing blank", "Sysop \n", "Sysop\n", false},
        {"last entry without end", "Bob\nSysop", "Sysop\n", false},
        {"empty name, empty line", "Bob\n\nAl\n", "\n", true},
        {"34 characters", name34 + "\n", name34 + "\n", true},
        {"35 characters never", name34 + "A\n", name34 + "A\n", false},
        {"no piece of a long line", std::string(35, 'x') + "Bob\n", "Bob\n", false},
        {"after a long line", std::string(70, 'x') + "\nBob\n", "Bob\n", true},
        {"not listed", "Bob\n", "Al\n", false},
        {"empty list", "", "Bob\n", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(listed(c.list, c.caller.c_str()), c.exempt) << "case=" << c.name;
}

}  // namespace
