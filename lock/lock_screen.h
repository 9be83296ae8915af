#pragma once
// The built-in lock screen as the strings it is sent in.
#include <array>
#include <cstdint>

namespace lock {

// Which of the three numbers a string's format carries.
enum class Shows { text, lock_minutes, threshold, percentage };
struct LockScreenString {
    const char* format = "";
    Shows shows = Shows::text;
};

constexpr int lock_screen_strings = 26;
extern const std::array<LockScreenString, lock_screen_strings> lock_screen;

// Sends every string through door_printf, the numbers in their fields.
void send_lock_screen(int16_t minutes, int32_t threshold, int32_t percent);

}  // namespace lock
