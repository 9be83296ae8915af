#pragma once
// A fixed ring of N items, oldest first: the BIOS key buffer, a UART's receive
// FIFO, a driver's receive buffer, a line's input. A push into a full ring is
// refused; what is lost then is the owner's choice.
#include <array>
#include <cstddef>

namespace pc {

template <typename T, size_t N>
class Ring {
public:
    static constexpr size_t capacity = N;

    bool push(const T& item) {
        if (count_ == N) return false;
        items_[(head_ + count_) % N] = item;
        ++count_;
        return true;
    }
    // As many of the n items as there is room for; how many went in.
    size_t push(const T* items, size_t n) {
        size_t taken = n < N - count_ ? n : N - count_;
        for (size_t i = 0; i < taken; ++i) items_[(head_ + count_ + i) % N] = items[i];
        count_ += taken;
        return taken;
    }
    // The oldest item, taken out; a default item when the ring is empty.
    T pop() {
        if (count_ == 0) return T{};
        T item = items_[head_];
        head_ = (head_ + 1) % N;
        --count_;
        return item;
    }
    // The oldest item, left in; a default item when the ring is empty.
    T front() const { return count_ == 0 ? T{} : items_[head_]; }
    size_t size() const { return count_; }
    size_t room() const { return N - count_; }
    bool empty() const { return count_ == 0; }
    bool full() const { return count_ == N; }
    void clear() { head_ = count_ = 0; }

private:
    std::array<T, N> items_{};
    size_t head_ = 0;
    size_t count_ = 0;
};

}  // namespace pc
