#pragma once
// The session: start-up from the command line, the session clock, keys
// with the watch on carrier, time and inactivity, the status line.
#include <cstdint>

#pragma GCC visibility push(default)

// The door's first call: reads the kit configuration file named by the first
// argument, then the drop file (or a local logon with LOCAL), opens the
// caller's line, starts the clock and draws the status line. Ends the
// program with status 1 and a message on the local console when it cannot.
void door_init(int arg_count, char** arg_values);

// Whole minutes since door_init, and the minutes the caller has left.
int16_t door_minutes_on();
int16_t door_time_left();

// Waits for a key from the caller or the local keyboard (see keys.h); ends
// the program (status 0) on carrier loss, time out or 3 idle minutes.
int door_get_key();
// A line with echo and backspace, at most size - 1 characters, up to ENTER.
char* door_get_line(char* buf, int size);

// Redraws the two status rows of the local screen.
void door_status_line();

#pragma GCC visibility pop
