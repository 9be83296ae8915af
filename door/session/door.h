#pragma once
// The door session kit: the session record and the door_ operations.
#include <cstdint>
#include <cstdio>

// The kit's one session record. The member initialisers are the values it
// holds before door_init: a local session (baud 0) with ANSI, 60 minutes, node 1.
struct DoorSessionData {
    char user_name[81] = {};
    char first_name[81] = {};
    char program_title[81] = {};
    char location[81] = {};
    char phone[81] = {};
    char config_line3[81] = {};
    char config_line4[81] = {};
    char alias[81] = {};
    int16_t ansi = 1;
    int16_t security_level = 0;
    int16_t time_limit = 60;
    int16_t node = 1;
    int16_t error_correcting = 0;
    int32_t baud = 0;
    int32_t locked_baud = 0;
    void (*dos_shell_hook)() = nullptr;
    int16_t irq = 0;
    int16_t fossil = 0;
    char drop_path[81] = {};
    int16_t status_enabled = 1;
    int16_t status_help = 0;
    int16_t in_chat = 0;
    int16_t arg_count = 0;
    char** arg_values = nullptr;
    int16_t com_port = 0;
    int16_t logon_hour = 0, logon_minute = 0, logon_second = 0;
};

// Longest text a field of the record holds.
constexpr int door_text_max = 80;

extern DoorSessionData DoorSession;

// Working storage shared by the kit's parts.
extern uint8_t dos_screen[25 * 80 * 2];
extern uint8_t chat_screen[25 * 80 * 2];
extern uint8_t chat_scroll[4 * 80 * 2];
extern char file_name[256];
extern char line_buf[256];
extern FILE* drop_file;

// Start-up and exit.
void door_init(int arg_count, char** arg_values);
void door_exit();
void door_read_config();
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
char* trim_spaces(char* text);

// Session clock and key input.
int16_t door_minutes_on();
int16_t door_time_left();
int door_get_key();
char* door_get_line(char* buf, int size);

// Status line and sysop keys.
void door_status_line();
int door_sysop_key();
void door_dos_shell();

// Sysop chat.
void door_chat();
void chat_scroll_window(int top_row, int color);
void chat_wrap_word(char* row_text, char* carry, int ch);
void chat_putc_wrap(int ch);
