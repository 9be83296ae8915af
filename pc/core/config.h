#pragma once
// What the stand-in PC is built from: the machine options of the command line,
// plus settings that only tests choose (adapter, multitasker answers).
#include <array>
#include <optional>
#include <string>

namespace pc {

enum class ConsoleMode { automatic, tty, none, socket };
enum class Adapter { vga, ega, cga, mda };
// What the multitasker probes answer (plain DOS unless a test says otherwise).
enum class Multitasker { none, desqview, windows, os2_20, os2_21 };
// The caller's character set on the line (automatic: telnet CHARSET where we negotiate).
enum class Charset { cp437, utf8, automatic };

struct LineSpec {
    std::string line;    // tty/pty path, fd:N, stdio, listen:ADDR:PORT, connect:ADDR:PORT
    int irq = 0;         // 0: the port's standard IRQ
    bool given = false;  // named by a machine option, not the default
};

struct Config {
    // The host program's name, which starts the host's own messages.
    std::string program_name;
    std::array<LineSpec, 4> com{LineSpec{"/dev/ttyS0"}, LineSpec{"/dev/ttyS1"},
                                LineSpec{"/dev/ttyS2"}, LineSpec{"/dev/ttyS3"}};
    std::optional<std::string> fossil;
    bool telnet = true;
    // --telnet or --raw was given: a pipe or file handed over carries the
    // caller's bytes framed as that says.
    bool byte_stream_chosen = false;
    // Also frame and open the server's negotiation on stdio and fd:N, where
    // nobody else negotiates (inetd, socket activation).
    bool telnet_server = false;
    Charset charset = Charset::cp437;
    std::array<std::string, 26> drives{};  // empty: the drive is "/"
    bool share = true;
    ConsoleMode console = ConsoleMode::automatic;
    std::string console_socket;  // the socket's path with ConsoleMode::socket
    Adapter adapter = Adapter::vga;
    Multitasker multitasker = Multitasker::none;
    int dos_major = 6, dos_minor = 22;
    char current_drive = 'C';

    // Host directory behind a DOS drive letter.
    std::string drive_root(char letter) const;
};

}  // namespace pc
