#pragma once
// The kit's one session record: data only, so the I/O kit reads the caller's
// line, colour flag and port from it without knowing the session kit.
#include <cstdint>

// The member initialisers are the values it holds before door_init: a local
// session (baud 0) with ANSI, 60 minutes, node 1.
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

// A session with a caller on a line (baud not 0); a local session has none.
inline bool session_is_remote() { return DoorSession.baud != 0; }

// Redraws the status line after the I/O kit has written over or cleared it;
// the session kit sets it (nothing is redrawn while it is unset).
extern void (*status_line_repaint)();
inline void repaint_status_line() {
    if (status_line_repaint) status_line_repaint();
}
