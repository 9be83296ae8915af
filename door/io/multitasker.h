#pragma once
// Multitasker detection at start-up and giving back the rest of a time slice.

namespace kit {

int find_multitasker();
void release_time_slice();

}  // namespace kit
