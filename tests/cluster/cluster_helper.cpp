// What the cluster test needs besides the door, each through one mount:
//   cluster_helper hold FILE OFFSET LENGTH [AT HEX]
//     takes an open-file-description write lock on those bytes (waiting for
//     it), writes the bytes HEX at AT under it, prints "held" and keeps the
//     lock until a line or the end comes on standard input.
//   cluster_helper stale FILE-A FILE-B ROUNDS
//     each round opens FILE-A, writes a new value into its first 8 bytes under
//     a lock and closes it, then opens FILE-B (the same file through the other
//     mount) and reads them under a lock, as one door after another would;
//     prints "stale N of ROUNDS", N the reads that did not see the new value.
//   cluster_helper stop PID MS
//     ends process PID (not a child): SIGTERM, and SIGKILL if it has not ended
//     within MS ms; exit 1 if it is still there 5 s after that.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "cluster_helper: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(2);
}

int open_file(const char* path) {
    int fd = ::open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) fail(std::string("open ") + path);
    return fd;
}

void set_lock(int fd, short type, off_t offset, off_t length) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = length;
    while (::fcntl(fd, F_OFD_SETLKW, &fl) != 0)
        if (errno != EINTR) fail("fcntl F_OFD_SETLKW");
}

bool from_hex(const char* hex, std::string& bytes) {
    size_t n = std::strlen(hex);
    if (n % 2 != 0 || std::strspn(hex, "0123456789abcdefABCDEF") != n) return false;
    for (size_t i = 0; i < n; i += 2)
        bytes += char(std::stoi(std::string(hex + i, 2), nullptr, 16));
    return true;
}

int hold(int argc, char** argv) {
    std::string bytes;
    if ((argc != 5 && argc != 7) || (argc == 7 && !from_hex(argv[6], bytes))) return 64;
    int fd = open_file(argv[2]);
    off_t offset = std::atoll(argv[3]), length = std::atoll(argv[4]);
    set_lock(fd, F_WRLCK, offset, length);
    if (argc == 7 &&
        ::pwrite(fd, bytes.data(), bytes.size(), std::atoll(argv[5])) != ssize_t(bytes.size()))
        fail("pwrite");
    std::printf("held\n");
    std::fflush(stdout);
    char c = 0;
    while (::read(0, &c, 1) == 1 && c != '\n') {
    }
    set_lock(fd, F_UNLCK, offset, length);
    ::close(fd);
    return 0;
}

int stale(int argc, char** argv) {
    if (argc != 5) return 64;
    long rounds = std::atol(argv[4]), stale_reads = 0;
    for (long round = 1; round <= rounds; ++round) {
        const uint64_t value = uint64_t(::getpid()) << 32 | uint64_t(round);
        uint64_t seen = 0;
        int a = open_file(argv[2]);
        set_lock(a, F_WRLCK, 0, sizeof value);
        if (::pwrite(a, &value, sizeof value, 0) != ssize_t(sizeof value)) fail("pwrite");
        set_lock(a, F_UNLCK, 0, sizeof value);
        ::close(a);
        int b = open_file(argv[3]);
        set_lock(b, F_WRLCK, 0, sizeof seen);
        if (::pread(b, &seen, sizeof seen, 0) != ssize_t(sizeof seen)) fail("pread");
        set_lock(b, F_UNLCK, 0, sizeof seen);
        ::close(b);
        if (seen != value) ++stale_reads;
    }
    std::printf("stale %ld of %ld\n", stale_reads, rounds);
    return 0;
}

// Polls a pidfd until its process has ended; false after ms.
bool ended_within(int pidfd, int ms) {
    struct pollfd p {};
    p.fd = pidfd;
    p.events = POLLIN;
    int n;
    while ((n = ::poll(&p, 1, ms)) < 0 && errno == EINTR) {
    }
    return n > 0;
}

int stop(int argc, char** argv) {
    if (argc != 4) return 64;
    // Signalled through a pidfd, a pid the system has given to another process since is
    // never signalled; the pidfd becomes readable when the process ends.
    int fd = int(::syscall(SYS_pidfd_open, pid_t(std::atoi(argv[2])), 0));
    if (fd < 0 && errno == ESRCH) return 0;
    if (fd < 0) fail("pidfd_open");
    for (int sig : {SIGTERM, SIGKILL}) {
        if (::syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0) != 0 && errno == ESRCH) return 0;
        if (ended_within(fd, sig == SIGTERM ? std::atoi(argv[3]) : 5000)) return 0;
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    int status = 64;
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "hold") status = hold(argc, argv);
    if (command == "stale") status = stale(argc, argv);
    if (command == "stop") status = stop(argc, argv);
    if (status == 64)
        std::fprintf(stderr,
                     "usage: cluster_helper hold FILE OFFSET LENGTH [AT HEX]\n"
                     "       cluster_helper stale FILE-A FILE-B ROUNDS\n"
                     "       cluster_helper stop PID MS\n");
    return status;
}
