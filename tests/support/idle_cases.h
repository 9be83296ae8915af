#pragma once
// The sequences the idle rule is held to, the same for the rule alone and
// for the whole machine: one letter a report or call
//   K  keyboard poll, no key              k  a key taken
//   M  modem status read                  L  line status read, no data
//   T  transmit register written          V  the screen written
//   C  modem control written              F  FOSSIL status, no data
//   S  FOSSIL send                        R  time slice released
//   H  the caller hangs up (one wait lets the machine see it)
// and the waits each must cost.
namespace test {

struct IdleCase {
    const char* name;
    const char* calls;
    int waits;
};

inline constexpr IdleCase idle_cases[] = {
    // door_get_key's pass: carrier, keyboard (UART: the ring is in memory).
    {"key loop, UART", "MKMKMKMK", 2},
    // ... keyboard, data waiting, carrier.
    {"key loop, FOSSIL", "KFFKFFKFF", 3},
    {"key loop releasing the time slice", "KMRKMRKMR", 3},
    {"output after a carrier check, UART", "VMLTVMLTVMLTVMLT", 0},
    {"output after a carrier check, FOSSIL", "VFSVFSVFSVFS", 0},
    {"characters cut from the caller still drawn", "VMVMVMVM", 0},
    {"chat: keys waited for, each echoed", "KMKMkTVKMKMkTV", 2},
    {"more prompt: status line, then the key wait", "VMKMKVMKMK", 2},
    {"send allowance: no room, carrier on", "MLMLML", 2},
    // door_putc's carrier check, then a character dropped at once: the
    // modem control raised, the transmit register still full.
    {"characters dropped while there is no room, UART", "MCLMCLMCLMCL", 0},
    {"output after carrier loss, UART", "HVMLTVMLTVMLT", 1},
    {"output after carrier loss, FOSSIL", "HVFSVFSVFS", 1},
    {"key loop after carrier loss", "HMKMKMKRR", 1},
};

}  // namespace test
