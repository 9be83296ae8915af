#pragma once
// The run time a door runs on inside the stand-in PC: pauses, the end of the
// program, messages on the local console.
#pragma GCC visibility push(default)

namespace pc {

void delay(unsigned ms);
// Ends the door with this status: the exit handlers run (door_init's puts
// the screen and the line back), then pc::run returns. It unwinds through
// the door's frames as an exception: doors are built with exceptions on.
[[noreturn]] void exit(int status);
// Standard output of the DOS program: the local console, never the caller.
int con_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace pc

#pragma GCC visibility pop
