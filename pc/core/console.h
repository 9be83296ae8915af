#pragma once
// The DOS CON device as the program uses it: standard output for messages and the
// console line read of a local logon; and, when it is a terminal the sysop
// sits at, that terminal for a child that uses it (the drop to the shell).
#include <cstddef>
#include <string>

namespace pc {

class Console {
public:
    virtual ~Console() = default;
    virtual void write(const char* data, size_t size) = 0;
    // Reads one line (without its line end) of at most size-1 characters.
    // False at end of input (no console, or the console closed).
    virtual bool read_line(char* buf, size_t size) = 0;
    // The terminal given back in its own modes around such a child, then
    // taken again and redrawn.
    virtual void suspend() {}
    virtual void resume() {}
    // The terminal's descriptor for the child; -1 when there is none.
    virtual int terminal_fd() const { return -1; }
    // The program has ended: a line it left unfinished is ended, so what
    // the host says next starts a line of its own.
    virtual void end_line() {}
};

// No local screen: output to a host descriptor (or nowhere when fd is -1),
// and no input.
class HeadlessConsole final : public Console {
public:
    explicit HeadlessConsole(int fd) : fd_(fd) {}
    void write(const char* data, size_t size) override;
    bool read_line(char*, size_t) override { return false; }

private:
    int fd_ = -1;
};

// For tests: collects what is written, reads from a script.
class StringConsole final : public Console {
public:
    std::string output;
    std::string input;
    void write(const char* data, size_t size) override { output.append(data, size); }
    bool read_line(char* buf, size_t size) override;
};

}  // namespace pc
