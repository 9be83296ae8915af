#pragma once
// The local screen: 80x25 text cells written straight into video memory,
// the BIOS cursor and keyboard, boxes and pop-up windows.
#include <cstdint>

struct Window {
    int16_t top = 0, left = 0, bottom = 0, right = 0;
    int16_t attribute = 0, style = 0;
    uint8_t* saved = nullptr;  // rows x columns x 2 bytes
    int16_t cursor_row = 0, cursor_col = 0, cursor_was_visible = 0;
};

void screen_init();
void screen_fill(int top, int left, int bottom, int right, int ch, int attr);
void screen_put_cell(int row, int col, int ch, int attr);
// count cells of one row from col, all in attr (a run of text; clipped at column 80).
void screen_put_run(int row, int col, const uint8_t* chars, int count, int attr);
void screen_save(int top, int left, int bottom, int right, void* dest);
void screen_restore(int top, int left, int bottom, int right, const void* src);
void screen_move(int top, int left, int bottom, int right, int dest_row, int dest_col);
void screen_put_string(int row, int col, const char* text);
void screen_center(int row, int col, const char* text);
void screen_box(int top, int left, int bottom, int right, int single_line, int attr);
int screen_is_color();
// True when cells are written straight into video memory (no CGA snow waits).
bool screen_writes_direct();

void cursor_move(int row, int col);
int cursor_row();
int cursor_col();
int cursor_visible();
void cursor_hide();
void cursor_show();
void cursor_set_shape(int start_line, int end_line);

int key_pressed();
int key_read();

void window_draw(int top, int left, int bottom, int right, int attr, int style);
Window* window_open(int top, int left, int bottom, int right, int attr, int style = 0);
Window* window_close(Window* w);
