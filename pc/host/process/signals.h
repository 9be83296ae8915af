#pragma once
// The signals that end a run: SIGHUP, SIGTERM, SIGINT and SIGQUIT. The first
// is a request the machine acts on at its next wait (the DOS program ends
// through its exit path) and a lost carrier on every line; another one while
// that end is under way gives the terminal back and ends the process by the
// signal.
#include <signal.h>

namespace pc::host {

// Caught and unblocked from here on, whatever was inherited (a shell's
// background job gets SIGINT and SIGQUIT ignored; a DOS program has no such
// job control to respect).
void catch_end_signals();
// The same four for a process that has no exit path to run (the attach
// client): the first gives the terminal back and ends the process by it.
void end_at_once_on_signals();
// The four end signals as a set (to block them around a fork).
void end_signal_set(sigset_t& set);
// Gives them back as they were (at the end).
void release_end_signals();
// An end signal has come.
bool end_signalled();
// Readable once an end signal has come, so a wait wakes at once; -1 while
// the signals are not caught.
int end_signal_fd();
// What gives the terminal back from a signal handler when a signal ends the
// process at once (async-signal-safe); nullptr forgets it.
void restore_terminal_at_fatal_signal(void (*restore)());
// A file the process removes when a signal ends it at once (the console
// socket), since no exit path runs then; nullptr forgets it. The path is
// copied and must fit a Unix socket address.
void remove_at_fatal_signal(const char* path);

}  // namespace pc::host
