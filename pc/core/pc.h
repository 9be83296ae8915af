#pragma once
// What the program calls: the PC's interrupt calls, port I/O, memory, interrupt
// flag, vectors, the run time's exit and exit handlers, delay and the console.
// Every call is an entry point of the current machine; this header is all a
// program needs to see of it.
#include <cstddef>
#include <cstdint>

#include "mirwaykit/runtime.h"
#include "pc/core/types.h"

namespace pc {

// INT n with the given registers; returns AX after the call.
uint16_t int86(int number, const Regs* in, Regs* out);
// INT n with segment registers too (calls that take or give far pointers).
uint16_t int86x(int number, const Regs* in, Regs* out, SegRegs* segs);

FarPtr getvect(int number);
void setvect(int number, FarPtr handler);
void setvect(int number, Isr isr);
void disable();
void enable();

uint8_t inp(uint16_t port);
void outp(uint16_t port, uint8_t value);
// REP OUTSB: n bytes to one port, one after another (a FIFO filled at once).
void outsb(uint16_t port, const uint8_t* bytes, size_t n);

uint8_t peekb(uint16_t seg, uint16_t off);
void pokeb(uint16_t seg, uint16_t off, uint8_t value);
uint16_t peek(uint16_t seg, uint16_t off);
void poke(uint16_t seg, uint16_t off, uint16_t value);
// Copies n bytes; overlapping ranges are copied correctly.
void movedata(uint16_t src_seg, uint16_t src_off, uint16_t dst_seg, uint16_t dst_off, size_t n);

// Copies n bytes between the program's own buffer and machine memory (a
// far block such as video memory), as movedata does with a far pointer.
void poke_block(uint16_t seg, uint16_t off, const void* src, size_t n);
void peek_block(uint16_t seg, uint16_t off, void* dst, size_t n);

// HLT with interrupts enabled: sleeps until the next interrupt (an idle point).
void halt_idle();
// Milliseconds since the program started (the run time's millisecond clock).
int64_t clock_ms();

// The run time's exit-handler list; false when it is full. pc::exit
// (mirwaykit/runtime.h, with delay and con_printf) runs the handlers
// (latest first), flushes the streams, and unwinds to the launcher (or the
// test) as ProgramExit.
bool atexit(ExitHandler handler);

// Standard output and input of the DOS program: the CON device.
void con_write(const char* data, size_t size);
// One console line without its line end, at most size-1 characters; false at end of input.
bool con_gets(char* buf, size_t size);

// The local console's terminal around a child that uses it (the drop to
// the shell): given back in its own modes, then taken again and redrawn.
void console_suspend();
void console_resume();
// The console terminal's descriptor for such a child; -1 without a console.
int console_fd();

// What a sysop listing the nodes sees of this one (NodeStatus): the program
// names a source that fills it; the console asks it only when a listing comes.
void set_node_status_source(void (*source)(NodeStatus& status));
// What became of the call, one word for the host's log ("passed", "locked").
void set_call_outcome(const char* outcome);

// A caller's line the program is handed open (a door32 door's comm handle):
// false when a machine option names the line of COM port `port` (or the
// FOSSIL's), which then stays the caller's.
bool takes_handed_line(int port);
// Serves descriptor fd, a socket or a terminal as `kind` says, as the
// caller's line behind a resident FOSSIL from now on; false, with why (cut
// to why_size), when it is no caller's line of that kind.
bool take_handed_line(HandedLine kind, int fd, char* why, size_t why_size);

// A start-up error in what the program was given: "NAME: what: why" on the
// console (NAME the program's own), then the program ends with status 1.
[[noreturn]] void start_up_error(const char* what, const char* why);

// INT 21h time of day and date.
DosTime dos_time();

}  // namespace pc
