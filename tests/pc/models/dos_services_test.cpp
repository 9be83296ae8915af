/*
 * Checks DOS services reached through software interrupts: the SHARE installation check and the
 * date, time and tick count. call() passes one register set as both input and output, and needs a
 * live TestMachine to answer it. The clock tests start the machine at a chosen instant and advance
 * its clock by hand, so they take no real time.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "pc/core/pc.h"
#include "support/test_machine.h"

namespace {

pc::Regs call(int intno, uint16_t ax) {
    pc::Regs r{};
    r.x.ax = ax;
    pc::int86(intno, &r, &r);
    return r;
}

TEST(DosServices, ShareInstallationCheck) {
    struct Case {
        const char* name;
        bool share;
        uint8_t al;
    } cases[] = {{"SHARE", true, 0xFF}, {"no SHARE", false, 0x00}};
    for (const auto& c : cases) {
        pc::Config config;
        config.share = c.share;
        test::TestMachine tm{config};
        // AL=FFh says SHARE is loaded, 00h that it is not.
        EXPECT_EQ(call(0x2F, 0x1000).h.al, c.al) << "case=" << c.name;
    }
}

TEST(DosServices, DateAndTimeFromTheDosClock) {
    test::TestMachine tm{{}, pc::local_time_ns(2026, 12, 24, 23, 59, 58)};
    pc::Regs t = call(0x21, 0x2C00);
    EXPECT_EQ(t.h.ch, 23);
    EXPECT_EQ(t.h.cl, 59);
    EXPECT_EQ(t.h.dh, 58);
    // Two and a half seconds from 23:59:58 pass midnight: the time reads 00:00:00.50, with DL in
    // hundredths, and the date moves on to the 25th.
    tm.clock.advance_ms(2500);
    t = call(0x21, 0x2C00);
    EXPECT_EQ(t.h.ch, 0);
    EXPECT_EQ(t.h.cl, 0);
    EXPECT_EQ(t.h.dh, 0);
    EXPECT_EQ(t.h.dl, 50);
    pc::Regs d = call(0x21, 0x2A00);
    EXPECT_EQ(d.x.cx, 2026 + 1 - 1);
    EXPECT_EQ(d.h.dh, 12);
    EXPECT_EQ(d.h.dl, 25);
    EXPECT_EQ(d.h.al, 5);  // Friday
}

// The DOS clock runs on from the local time at start: the host's change to or
// from summer time during a call is not a jump of an hour (nor, back, a midnight).
TEST(DosServices, SummerTimeChangeDuringACallIsNoStep) {
    const char* old_tz = std::getenv("TZ");
    // The value is copied because the setenv below may invalidate the pointer from getenv.
    std::string saved = old_tz ? old_tz : "";
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    struct Case {
        const char* name;
        int utc_month, utc_day, utc_hour, utc_minute;
        int start_hour, start_minute;
    } cases[] = {
        {"spring forward", 3, 29, 0, 59, 1, 59},  // 01:59 CET, the host's 02:00 is 03:00 CEST
        {"fall back", 10, 25, 0, 59, 2, 59},      // 02:59 CEST, the host's 03:00 is 02:00 CET
    };
    for (const Case& c : cases) {
        std::tm utc{};
        utc.tm_year = 2026 - 1900;
        utc.tm_mon = c.utc_month - 1;
        utc.tm_mday = c.utc_day;
        utc.tm_hour = c.utc_hour;
        utc.tm_min = c.utc_minute;
        // timegm reads the fields as UTC whatever TZ says, so 00:59 on 29 March starts the DOS
        // clock at 01:59 local time.
        test::TestMachine tm{{}, int64_t{timegm(&utc)} * 1'000'000'000};
        pc::Regs t = call(0x21, 0x2C00);
        EXPECT_EQ(t.h.ch, c.start_hour) << "case=" << c.name;
        EXPECT_EQ(t.h.cl, c.start_minute) << "case=" << c.name;
        uint32_t ticks_before = uint32_t(pc::peek(0, 0x46C)) | uint32_t(pc::peek(0, 0x46E)) << 16;
        tm.clock.advance_ms(2 * 60 * 1000);
        t = call(0x21, 0x2C00);
        // Two minutes after 01:59 is 02:01, and after 02:59 it is 03:01: 61 minutes carry one hour
        // and leave one minute.
        EXPECT_EQ(t.h.ch, c.start_hour + (c.start_minute + 2) / 60) << "case=" << c.name;
        EXPECT_EQ(t.h.cl, (c.start_minute + 2) % 60) << "case=" << c.name;
        uint32_t ticks_after = uint32_t(pc::peek(0, 0x46C)) | uint32_t(pc::peek(0, 0x46E)) << 16;
        // The tick count, low word at 46Ch and high word at 46Eh, must run on evenly as well: 120
        // seconds make about 2185 ticks.
        EXPECT_NEAR(double(ticks_after) - double(ticks_before), 120 * 18.2065, 2)
            << "case=" << c.name;
    }
    // An unset TZ and an empty one mean different things to the C library, so an unset one is
    // removed again.
    if (old_tz) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

}  // namespace
