#pragma once
// A text or ANSI file shown to the caller and on the local screen, with a
// more prompt every 22 lines. A file that cannot be opened shows nothing.
#pragma GCC visibility push(default)

// Prompt: <N>onstop or <ENTER> for more?
void door_display_file(const char* name);
// Prompt with <S>top too; a space from either side ends the display at once.
void door_display_file_stoppable(const char* name);
// 1 when a key from the local keyboard or the caller is waiting.
int door_key_waiting();

#pragma GCC visibility pop
