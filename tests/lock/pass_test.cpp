// The pass on a DOORS.TMP whose every byte differs: only the return code and
// flag bits 11-79 of record 1 change, and a second pass changes nothing more.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bbsdata/bbs_fixture.h"
#include "lock/lock.h"

namespace {

class Pass : public test::BbsFixture {};

TEST_F(Pass, ChangesOnlyTheCodeAndTheHighFlagBits) {
    std::string file = test::pattern(84);  // records 1 and 2
    file[32] = '\xA5';                     // flag bits 0-7: kept
    file[33] = '\xFD';                     // bits 8-10 kept (101), 11-15 cleared
    dir.write(bbs("NWORK/DOORS.TMP"), file);

    std::string expect = file;
    expect[8] = 5;
    expect[9] = 0;
    expect[33] = '\x05';
    std::memset(expect.data() + 34, 0, 8);

    lock::pass_caller();
    EXPECT_EQ(dir.read(bbs("NWORK/DOORS.TMP")), expect);
    lock::pass_caller();
    EXPECT_EQ(dir.read(bbs("NWORK/DOORS.TMP")), expect);
    EXPECT_EQ(console(), "");
}

}  // namespace
