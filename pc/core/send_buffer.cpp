#include "pc/core/send_buffer.h"

namespace pc {

namespace {
// Below this a taken prefix is left where it is: moving it would cost more.
constexpr size_t min_compact_bytes = 4096;
}  // namespace

void SendBuffer::append(const void* bytes, size_t size) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    bytes_.insert(bytes_.end(), p, p + size);
}

void SendBuffer::clear() {
    bytes_.clear();
    sent_ = 0;
}

void SendBuffer::compact() {
    if (sent_ == bytes_.size()) {
        clear();
    } else if (sent_ >= min_compact_bytes && sent_ >= bytes_.size() - sent_) {
        bytes_.erase(bytes_.begin(), bytes_.begin() + ptrdiff_t(sent_));
        sent_ = 0;
    }
}

}  // namespace pc
