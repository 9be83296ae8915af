#include "pc/launch/launcher.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "pc/core/machine.h"
#include "pc/core/pc.h"
#include "pc/host/console/console_socket.h"
#include "pc/host/process/signals.h"
#include "pc/host/process/standard_fds.h"
#include "pc/launch/call_log.h"
#include "pc/launch/console_setup.h"
#include "pc/launch/drives.h"
#include "pc/launch/host_setup.h"
#include "pc/launch/options.h"
#include "pc/models/fit.h"

namespace pc {

int run(int argc, char** argv, const Program& program) {
    // Before anything is opened or written.
    if (!host::open_closed_standard_fds()) return 1;
    ParsedOptions opts = parse_options(argc, argv);
    opts.config.program_name = program.name;
    switch (opts.result) {
        case OptionResult::help: std::printf("%s%s", program.usage, machine_options_help); return 0;
        case OptionResult::version: std::printf("%s %s\n", program.name, program.version); return 0;
        case OptionResult::error:
            std::fprintf(stderr, "%s: %s (see --help)\n", program.name, opts.error.c_str());
            return 1;
        case OptionResult::attach: return attach_to_console(opts.target, program.name);
        case OptionResult::nodes: return list_consoles(opts.target, program.name);
        case OptionResult::run: break;
    }
    // A program in a terminal's background (a BBS started with `&`) is never
    // stopped by it: a message still goes out with `stty tostop`, a read of a
    // terminal line fails instead of waiting for the job to come forward.
    ::signal(SIGTTOU, SIG_IGN);
    ::signal(SIGTTIN, SIG_IGN);

    std::string error;
    if (!check_drives(opts.config, error)) {
        std::fprintf(stderr, "%s: %s\n", program.name, error.c_str());
        return 1;
    }
    // The DOS command line: the program name, then what the options left,
    // host paths among it as DOS paths.
    std::vector<std::string> dos_args;
    for (int i = opts.first_program_arg; i < argc; ++i) {
        std::string arg;
        if (!dos_argument(opts.config, argv[i], arg, error)) {
            std::fprintf(stderr, "%s: %s\n", program.name, error.c_str());
            return 1;
        }
        dos_args.push_back(std::move(arg));
    }
    std::vector<char*> dos_argv;
    dos_argv.push_back(argv[0]);
    for (std::string& arg : dos_args) dos_argv.push_back(arg.data());
    dos_argv.push_back(nullptr);
    int dos_argc = int(dos_argv.size()) - 1;

    char start_dir[4096] = {};
    if (!::getcwd(start_dir, sizeof start_dir)) start_dir[0] = '\0';
    HostClock clock;
    Machine m(opts.config, clock);
    fit_models(m);
    MachineScope scope(m);
    std::string notice;
    if (!attach_host(m, error, &notice)) {
        std::fprintf(stderr, "%s: %s\n", program.name, error.c_str());
        return 1;
    }
    if (!notice.empty()) std::fprintf(stderr, "%s: %s\n", program.name, notice.c_str());
    int status = 0;
    try {
        status = program.entry(dos_argc, dos_argv.data());
        pc::exit(status);
    } catch (const ProgramExit& e) {
        status = e.status;
    }
    // A log (not a terminal, where the sysop saw the screen) gets a line per call.
    bool log_call = !::isatty(STDERR_FILENO) && !is_a_line(m, STDERR_FILENO);
    CallRecord call = record_call(m, start_dir, status, host::end_signalled());
    detach_host(m, status);
    // A program given nothing to work on that fails: how to call it.
    if (status != 0 && dos_argc == 1 && !is_a_line(m, STDERR_FILENO)) {
        std::string_view usage = program.usage;
        usage = usage.substr(0, usage.find('\n'));
        if (!usage.empty())
            std::fprintf(stderr, "%s: %.*s (see --help)\n", program.name, int(usage.size()),
                         usage.data());
    }
    if (log_call) std::fprintf(stderr, "%s\n", call_log_line(program.name, call).c_str());
    return status;
}

}  // namespace pc
