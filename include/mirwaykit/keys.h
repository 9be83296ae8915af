#pragma once
// Key values door_get_key returns: 0-255 a character (from the caller, or an
// ordinary local key), 256 + the BIOS scan code for a local key without one.
// F6, F7, F9, F10, HOME and ALT+D are the sysop's and never reach the door.
namespace door_key {

inline constexpr int backspace = 8;
inline constexpr int tab = 9;
inline constexpr int enter = 13;
inline constexpr int escape = 27;

inline constexpr int extended = 256;
inline constexpr int f1 = extended + 0x3B;
inline constexpr int f2 = extended + 0x3C;
inline constexpr int f3 = extended + 0x3D;
inline constexpr int f4 = extended + 0x3E;
inline constexpr int f5 = extended + 0x3F;
inline constexpr int f6 = extended + 0x40;
inline constexpr int f7 = extended + 0x41;
inline constexpr int f8 = extended + 0x42;
inline constexpr int f9 = extended + 0x43;
inline constexpr int f10 = extended + 0x44;
inline constexpr int home = extended + 0x47;
inline constexpr int up = extended + 0x48;
inline constexpr int page_up = extended + 0x49;
inline constexpr int left = extended + 0x4B;
inline constexpr int right = extended + 0x4D;
inline constexpr int end = extended + 0x4F;
inline constexpr int down = extended + 0x50;
inline constexpr int page_down = extended + 0x51;
inline constexpr int insert = extended + 0x52;
inline constexpr int del = extended + 0x53;
inline constexpr int alt_d = extended + 0x20;

}  // namespace door_key
