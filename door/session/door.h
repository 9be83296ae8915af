#pragma once
// The door session kit: the door_ operations (what a door calls is
// mirwaykit/door.h) and the kit's own working storage and helpers.
#include <cstdint>
#include <cstdio>

#include "door/io/session_record.h"
#include "mirwaykit/door.h"

// Start-up and exit.
void door_exit();
void door_read_config();

// Status line and sysop keys.
int door_sysop_key();
void door_dos_shell();

// Sysop chat.
void door_chat();
void chat_scroll_window(int top_row, int color);
void chat_wrap_word(char* row_text, char* carry, int ch);
void chat_putc_wrap(int ch);

namespace kit {

// Working storage shared by the kit's parts.
extern uint8_t dos_screen[25 * 80 * 2];
extern uint8_t chat_screen[25 * 80 * 2];
extern uint8_t chat_scroll[4 * 80 * 2];
extern char file_name[256];
extern char line_buf[256];
extern FILE* drop_file;

// Lines of the kit and drop files.
char* read_line(FILE* stream, char* buf, int size);
char* read_drop_line();
int file_exists(const char* name);
char* append_char(char* text, int ch);

// Drop-file readers.
void read_gap_drop();
void read_pcb_drop();
void read_sf_drop();
void read_rbbs_drop();
void read_wc_drop();
void read_tribbs_drop();
void read_wwiv_drop();
void read_door32_drop();
char* trim_spaces(char* text);

}  // namespace kit
