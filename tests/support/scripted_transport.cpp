/*
 * Implements the host transport on a ScriptedWire shared with the test. Reads drain typed and
 * writes append to sent; a write can also release the scripted answer into typed or hang the
 * caller up. The test may change the wire between calls, and the next call sees it.
 */
#include "support/scripted_transport.h"

#include <algorithm>
#include <cstring>

namespace test {

namespace {

class ScriptedTransport final : public pc::host::Transport {
public:
    explicit ScriptedTransport(std::shared_ptr<ScriptedWire> w) : w_(std::move(w)) {}
    bool open(std::string&) override {
        w_->opened = true;
        return true;
    }
    ssize_t read(uint8_t* buf, size_t size) override {
        // Text typed before a hang-up is still delivered; io_dead comes only once typed is empty.
        if (w_->typed.empty()) return w_->hung_up ? pc::host::io_dead : pc::host::io_would_block;
        size_t n = std::min(size, w_->typed.size());
        std::memcpy(buf, w_->typed.data(), n);
        w_->typed.erase(0, n);
        return ssize_t(n);
    }
    ssize_t write(const uint8_t* buf, size_t size) override {
        if (w_->hung_up) return pc::host::io_dead;
        // With accept_bytes at 5, a write of 8 takes 5 and leaves 0, so the next write would
        // block. SIZE_MAX means no limit and is never counted down.
        size_t n = std::min(size, w_->accept_bytes);
        if (n == 0) return pc::host::io_would_block;
        if (w_->accept_bytes != SIZE_MAX) w_->accept_bytes -= n;
        w_->sent.append(reinterpret_cast<const char*>(buf), n);
        // The search covers all of sent, so text split over two writes still matches. Clearing
        // both strings makes the answer go out once.
        if (w_->answer_after.empty() || w_->sent.find(w_->answer_after) != std::string::npos) {
            w_->typed += w_->answer;
            w_->answer.clear();
            w_->answer_after.clear();
        }
        // The write that completes this text still reports its bytes as taken; the next one
        // returns io_dead.
        if (!w_->hang_up_after.empty() && w_->sent.find(w_->hang_up_after) != std::string::npos) {
            w_->hung_up = true;
            w_->hang_up_after.clear();
        }
        ++w_->writes;
        return ssize_t(n);
    }
    int input_fd() const override { return -1; }
    int output_fd() const override { return -1; }
    bool is_socket() const override { return w_->is_socket; }
    bool has_modem_wires() const override { return w_->modem_wires && !w_->is_socket; }
    bool starts_negotiation() const override { return w_->starts_negotiation; }
    void set_format(const pc::host::LineFormat& f) override { w_->formats.push_back(f); }
    void set_dtr(bool on) override { w_->dtr = on; }
    void set_rts(bool on) override { w_->rts = on; }
    pc::host::ModemInputs modem_inputs() override {
        return w_->hung_up ? pc::host::ModemInputs{} : w_->modem;
    }
    void close() override { w_->closed = true; }

private:
    std::shared_ptr<ScriptedWire> w_;
};

}  // namespace

std::unique_ptr<pc::host::Transport> scripted_transport(std::shared_ptr<ScriptedWire> wire) {
    return std::make_unique<ScriptedTransport>(std::move(wire));
}

}  // namespace test
