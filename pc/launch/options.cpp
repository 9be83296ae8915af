/*
 * Turns the command line into a ParsedOptions: a Config for the machine, or a request for help,
 * version, a console attach or a node listing. parse_options walks argv from index 1, splits each
 * argument into name and value, and hands the value to a small parser that returns false on bad
 * input. It stops at the first argument that does not start with "--", so machine options have to
 * come before the program's arguments. When an option is repeated, the later one replaces the
 * earlier setting. The first error ends the walk.
 */
#include "pc/launch/options.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "pc/core/trace.h"

namespace pc {

// Nothing derives this text from the tables or branches below, so a new option or choice has to be
// added here by hand.
const char* const machine_options_help =
    "Machine options (before the door's arguments):\n"
    "  --com1=LINE ... --com4=LINE[,irq=N]  host line behind COM1..COM4 for the built-in\n"
    "                             UART driver (default /dev/ttyS0../dev/ttyS3)\n"
    "  --fossil=LINE              a FOSSIL driver is resident and serves that line\n"
    "     LINE is a tty or pty path, fd:N (a connected socket handed over by the BBS),\n"
    "     stdio, listen:ADDR:PORT[,wait=S] (wait for one caller, at most S seconds) or\n"
    "     connect:ADDR:PORT; ADDR is a name, an IPv4 or an IPv6 address\n"
    "  --telnet | --raw           telnet framing on socket lines (default) or none\n"
    "  --telnet=server            also open the server's negotiation on stdio and fd:N\n"
    "                             (inetd, socket activation: nobody else negotiates)\n"
    "  --charset=cp437|utf8|auto  the caller's character set (default cp437; auto: telnet\n"
    "                             CHARSET where the door negotiates: listen:, connect:,\n"
    "                             --telnet=server; else cp437)\n"
    "  --drive=X:DIR              DOS drive X: is host directory DIR (default: every drive is /)\n"
    "  --no-share                 DOS without SHARE: no record locks are requested\n"
    "  --console=auto|tty|none    where the local screen and keyboard live (default auto)\n"
    "  --console=socket:PATH      serve the local screen and keyboard on a Unix socket\n"
    "  --attach=PATH              (instead of a door run) attach this terminal to the console\n"
    "                             socket of a running door; Ctrl-] detaches\n"
    "  --nodes=DIR                (instead of a door run) list the live console sockets in DIR\n"
    "  --trace=TOPICS             trace ports,int,files,lines,video to standard error\n"
    "  --help, --version\n";

namespace {

// Accepts plain decimal digits only, so a sign or a space fails. The limit of nine digits keeps v
// at 999999999 or less, which fits a 32-bit int, so the multiplication cannot overflow. On failure
// out keeps its old value.
bool parse_int(std::string_view text, int lo, int hi, int& out) {
    if (text.empty() || text.size() > 9) return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < lo || v > hi) return false;
    out = v;
    return true;
}

// Splits an optional IRQ suffix off a line name: "/dev/ttyS0,irq=5" gives line "/dev/ttyS0" and
// irq 5, and without a suffix irq is 0. With allow_irq false the suffix is an error. On failure
// out may be half written, so the caller must not use it.
bool parse_line(std::string_view value, LineSpec& out, bool allow_irq) {
    auto comma = value.rfind(",irq=");
    out.irq = 0;
    // Only the last ",irq=" counts and it must end the value; other comma suffixes, such as
    // ",wait=30" before it, stay in the line name.
    if (comma != std::string_view::npos) {
        if (!allow_irq || !parse_int(value.substr(comma + 5), 0, 15, out.irq)) return false;
        value = value.substr(0, comma);
    }
    if (value.empty()) return false;
    out.line = std::string(value);
    return true;
}

// Exact, case-sensitive lookup. An empty value matches no entry in the tables below, which is how
// an option given without its value gets rejected.
template <typename E, size_t N>
bool parse_choice(std::string_view value, const std::pair<std::string_view, E> (&table)[N],
                  E& out) {
    for (const auto& [name, e] : table) {
        if (value == name) {
            out = e;
            return true;
        }
    }
    return false;
}

// ConsoleMode::socket has no entry because its value carries a path; parse_options handles it by
// prefix.
constexpr std::pair<std::string_view, ConsoleMode> console_modes[] = {
    {"auto", ConsoleMode::automatic}, {"tty", ConsoleMode::tty}, {"none", ConsoleMode::none}};
constexpr std::pair<std::string_view, Charset> charsets[] = {
    {"cp437", Charset::cp437}, {"utf8", Charset::utf8}, {"auto", Charset::automatic}};
constexpr std::pair<std::string_view, Adapter> adapters[] = {
    {"vga", Adapter::vga}, {"ega", Adapter::ega}, {"cga", Adapter::cga}, {"mda", Adapter::mda}};
constexpr std::pair<std::string_view, Multitasker> multitaskers[] = {
    {"none", Multitasker::none},
    {"desqview", Multitasker::desqview},
    {"windows", Multitasker::windows},
    {"os2-20", Multitasker::os2_20},
    {"os2-21", Multitasker::os2_21}};

// The options whose value is not optional.
bool takes_value(std::string_view name) {
    // An option listed here swallows the next argument when it has no "=". --telnet must stay out:
    // its value is optional, so in "--telnet DOOR" the second word has to remain the program's.
    static constexpr std::string_view names[] = {
        "--com1",    "--com2",   "--com3",  "--com4",        "--fossil",  "--charset", "--drive",
        "--console", "--attach", "--nodes", "--multitasker", "--adapter", "--trace"};
    for (std::string_view n : names)
        if (n == name) return true;
    return false;
}

}  // namespace

ParsedOptions parse_options(int argc, char** argv) {
    ParsedOptions p;
    int i = 1;
    for (; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg.substr(0, 2) != "--") break;
        // A bare "--" is consumed and ends the options, so the program can get arguments that
        // start with "--" themselves.
        if (arg == "--") {
            ++i;
            break;
        }
        auto eq = arg.find('=');
        std::string_view name = arg.substr(0, eq);
        std::string_view value =
            eq == std::string_view::npos ? std::string_view{} : arg.substr(eq + 1);
        bool has_value = eq != std::string_view::npos;
        // An option that needs a value takes the next argument for it, as
        // getopt_long does ("--nodes DIR").
        std::string joined;
        // The next argument is taken whatever it looks like, even if it starts with "--". As the
        // last argument, the option keeps has_value false and is rejected below.
        if (!has_value && takes_value(name) && i + 1 < argc) {
            value = argv[++i];
            has_value = true;
            // The joined form makes error messages read the same for both spellings: "--charset
            // foo" is reported as "--charset=foo". arg becomes a view of joined, so joined has to
            // live until the end of this pass.
            joined = std::string(name) + "=" + std::string(value);
            arg = joined;
        }
        bool ok = true;
        if (name == "--help" && !has_value) {
            p.result = OptionResult::help;
            return p;
        } else if (name == "--version" && !has_value) {
            p.result = OptionResult::version;
            return p;
        } else if (name.size() == 6 && name.substr(0, 5) == "--com" && name[5] >= '1' &&
                   name[5] <= '4') {
            // The range check on name[5] above keeps the index within 0 to 3: "--com3" gives '3' -
            // '1' = 2.
            LineSpec& com = p.config.com[size_t(name[5] - '1')];
            ok = has_value && parse_line(value, com, true);
            com.given = ok;
        } else if (name == "--fossil") {
            LineSpec fossil_line;
            ok = has_value && parse_line(value, fossil_line, false);
            if (ok) p.config.fossil = fossil_line.line;
        } else if (name == "--telnet") {
            ok = !has_value || value == "server";
            p.config.telnet = true;
            p.config.telnet_server = has_value;
            // Records that the user chose the framing, even when the choice equals the default.
            p.config.byte_stream_chosen = true;
        } else if (name == "--raw" && !has_value) {
            p.config.telnet = false;
            p.config.telnet_server = false;
            p.config.byte_stream_chosen = true;
        } else if (name == "--charset") {
            ok = parse_choice(value, charsets, p.config.charset);
        } else if (name == "--drive") {
            // Setting bit 20h folds upper case to lower, so "D:/bbs" and "d:/bbs" both fill
            // drives[3] with "/bbs". The size test comes before value[1] is read and also demands
            // a non-empty directory.
            char letter = value.empty() ? 0 : char(value[0] | 0x20);
            ok = has_value && value.size() > 2 && letter >= 'a' && letter <= 'z' && value[1] == ':';
            if (ok) p.config.drives[size_t(letter - 'a')] = std::string(value.substr(2));
        } else if (name == "--no-share" && !has_value) {
            p.config.share = false;
        } else if (name == "--console" && value.substr(0, 7) == "socket:") {
            // Has to come before the plain --console branch, whose table would refuse the
            // "socket:" prefix. The prefix is 7 characters long, so a longer value means the path
            // is not empty.
            ok = value.size() > 7;
            p.config.console = ConsoleMode::socket;
            p.config.console_socket = std::string(value.substr(7));
        } else if (name == "--console") {
            ok = parse_choice(value, console_modes, p.config.console);
        } else if ((name == "--attach" || name == "--nodes") && !value.empty()) {
            // Returns at once: later arguments are not looked at, and first_program_arg keeps its
            // default because no program is run.
            p.result = name == "--attach" ? OptionResult::attach : OptionResult::nodes;
            p.target = std::string(value);
            return p;
        } else if (name == "--adapter") {
            ok = parse_choice(value, adapters, p.config.adapter);
        } else if (name == "--multitasker") {
            ok = parse_choice(value, multitaskers, p.config.multitasker);
        } else if (name == "--trace") {
            // Tracing is switched on during parsing and leaves nothing in the config.
            ok = has_value && enable_trace(value);
        } else {
            // Flags given a value they do not take, such as "--raw=1", also end up here, because
            // their branches require has_value to be false.
            p.result = OptionResult::error;
            p.error = std::string(arg) + ": unknown machine option";
            return p;
        }
        if (!ok) {
            p.result = OptionResult::error;
            p.error = std::string(arg) + ": bad value";
            return p;
        }
    }
    // For "--raw -- --x" this is 3, the index of "--x"; it equals argc when nothing is left for
    // the program.
    p.first_program_arg = i;
    return p;
}

}  // namespace pc
