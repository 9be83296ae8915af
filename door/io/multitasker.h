#pragma once
// Multitasker detection at start-up and giving back the rest of a time slice.

int find_multitasker();
void release_time_slice();
