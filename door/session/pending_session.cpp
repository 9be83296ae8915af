// Stand-ins until the session kit lands; each goes when its real definition arrives.
#include "door/session/door.h"

// Holds the session record and shared buffers, all zeroed, beside functions that do no work and
// give fixed answers. With file_exists returning 0, open_drop_file ends in its fatal message
// before it opens anything.
DoorSessionData DoorSession = {};
uint8_t dos_screen[25 * 80 * 2];
uint8_t chat_screen[25 * 80 * 2];
uint8_t chat_scroll[4 * 80 * 2];
char file_name[256];
char line_buf[256];
FILE* drop_file = nullptr;

void door_init(int, char**) {}
void door_exit() {}
void door_read_config() {}
char* read_line(FILE*, char*, int) { return nullptr; }
char* read_drop_line() { return line_buf; }
int file_exists(const char*) { return 0; }
char* append_char(char* text, int) { return text; }
void read_gap_drop() {}
void read_pcb_drop() {}
void read_sf_drop() {}
void read_rbbs_drop() {}
void read_wc_drop() {}
void read_tribbs_drop() {}
void read_wwiv_drop() {}
char* trim_spaces(char* text) { return text; }
int16_t door_minutes_on() { return 0; }
// Stays above the limit of 1 that wait_for_input tests, so the time never runs out.
int16_t door_time_left() { return 60; }
// 13 is Enter, which ask_more takes as a request for the next page.
int door_get_key() { return 13; }
char* door_get_line(char* buf, int) { return buf; }
void door_status_line() {}
int door_sysop_key() { return 0; }
void door_dos_shell() {}
void door_chat() {}
void chat_scroll_window(int) {}
void chat_wrap_word(char*, char*, int) {}
void chat_putc_wrap(int) {}
