#pragma once
// Bytes on their way to a host descriptor that takes them when it can (a
// caller's socket, a sysop's console client): what it refused waits here, in
// order, for the next try.
#include <sys/types.h>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc {

class SendBuffer {
public:
    // What a send function returns: bytes taken, 0 for none now, or gone.
    static constexpr ssize_t would_block = 0;
    static constexpr ssize_t gone = -1;

    void append(const void* bytes, size_t size);
    // Bytes not yet taken.
    size_t waiting() const { return bytes_.size() - sent_; }
    bool empty() const { return waiting() == 0; }
    void clear();

    // Offers the waiting bytes to send(data, size) until it takes none or all.
    // False when it said the descriptor is gone.
    template <typename Send>
    bool send_with(Send send) {
        while (sent_ < bytes_.size()) {
            ssize_t n = send(bytes_.data() + sent_, bytes_.size() - sent_);
            if (n == gone) return false;
            if (n == would_block) break;
            sent_ += size_t(n);
        }
        compact();
        return true;
    }

private:
    // The bytes taken are dropped once they are at least as many as those
    // still waiting: each byte is moved at most once on average.
    void compact();
    std::vector<uint8_t> bytes_;
    size_t sent_ = 0;
};

}  // namespace pc
