#pragma once
// The session record: who the caller is, how long they may stay, their line
// and colour flag. door_init fills it from the drop file (or the local
// logon); the door reads it and sets program_title.
#include <cstdint>

#pragma GCC visibility push(default)

// The member initialisers are the values it holds before door_init: a local
// session (baud 0) with ANSI, 60 minutes, node 1. Texts are NUL-terminated
// and hold at most door_text_max characters.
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

#pragma GCC visibility pop
