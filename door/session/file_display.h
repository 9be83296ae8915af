#pragma once
// Showing a text or ANSI file to the caller and locally, with a more prompt.

void door_display_file(const char* name);
void door_display_file_stoppable(const char* name);
int door_key_waiting();
