// A line's pipeline: the program's bytes pass down through every stage in
// order, the caller's up; an answer a stage makes goes on down through the
// stages below it; a tap put next to the transport sees what the caller gets.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pc/host/line/line.h"
#include "pc/host/line/stage.h"
#include "support/scripted_transport.h"

namespace {

using pc::host::Bytes;

std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Marks each byte with its letter on the way down and up, and answers "?"
// for every '?' it sees coming up.
class Marker final : public pc::host::Stage {
public:
    explicit Marker(char mark) : mark_(mark) {}
    void up(const uint8_t* in, size_t size, Bytes& up, Bytes& down) override {
        for (size_t i = 0; i < size; ++i) {
            if (in[i] == '?') down.push_back('!');
            up.push_back(in[i]);
            up.push_back(uint8_t(mark_));
        }
    }
    void down(const uint8_t* in, size_t size, Bytes& down) override {
        for (size_t i = 0; i < size; ++i) {
            down.push_back(in[i]);
            down.push_back(uint8_t(mark_));
        }
    }

private:
    char mark_;
};

// Records what passes, both ways, and changes nothing.
class Tap final : public pc::host::Stage {
public:
    explicit Tap(std::string& seen) : seen_(seen) {}
    void up(const uint8_t* in, size_t size, Bytes& up, Bytes&) override {
        up.insert(up.end(), in, in + size);
    }
    void down(const uint8_t* in, size_t size, Bytes& down) override {
        seen_.append(reinterpret_cast<const char*>(in), size);
        down.insert(down.end(), in, in + size);
    }

private:
    std::string& seen_;
};

TEST(Pipeline, BytesPassEveryStageInOrderAndAnswersGoOnDown) {
    pc::host::Pipeline p;
    p.add(std::make_unique<Marker>('a'));  // top: the program's side
    p.add(std::make_unique<Marker>('b'));  // bottom: the caller's side
    Bytes wire;
    const uint8_t out[] = {'x'};
    p.down(out, 1, wire);
    EXPECT_EQ(text(wire), "xbab") << "through a, then b";
    wire.clear();
    Bytes program;
    const uint8_t in[] = {'?'};
    p.up(in, 1, program, wire);
    EXPECT_EQ(text(program), "?aba") << "through b, then a";
    // b answers the '?' onto the wire; a answers it too, through b.
    EXPECT_EQ(text(wire), "!!b");
}

TEST(Pipeline, ATapNextToTheTransportSeesWhatTheCallerGets) {
    auto wire = std::make_shared<test::ScriptedWire>();
    wire->is_socket = true;
    wire->starts_negotiation = false;
    std::string seen;
    pc::host::Line line("COM1", test::scripted_transport(wire), true);
    line.add_stage(std::make_unique<Tap>(seen));
    ASSERT_TRUE(line.open());
    const uint8_t door[] = {0xFF, 'x'};
    line.write(door, 2);
    line.flush();
    EXPECT_EQ(seen, "\xFF\xFFx") << "after telnet framing";
    EXPECT_EQ(wire->sent, seen);
}

}  // namespace
