#pragma once
// The frames of a console served on a socket (the program's side) to an
// attached terminal (the sysop's side). Each frame is a type byte, a 16-bit
// little-endian payload size and the payload. A connection opens with the
// client's hello, which names the format's version.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/models/bios/text_page.h"

namespace pc::console_wire {

constexpr uint8_t version = 2;
constexpr size_t header_bytes = 3;
constexpr size_t max_text_bytes = 240;
constexpr size_t max_payload_bytes = 4 + 2 * TextPage::cell_count;

enum class FrameType : uint8_t {
    hello = 1,       // client: version, kind (attach or query)
    welcome = 2,     // program: version, its pid
    refused = 3,     // program: why, as text
    cells = 4,       // program: first cell index, then cells (character, attribute)
    state = 5,       // program: mode, flags, cursor, bells
    key = 6,         // client: one key in BIOS form
    shell = 7,       // program: run the command interpreter; the banner as text
    shell_done = 8,  // client: the interpreter's status
    node_info = 9,   // program: pid, minutes left, line, state, caller's name
    bye = 10,        // program: it ended, with its status; client: detach
};

enum class HelloKind : uint8_t { attach = 1, query = 2 };

struct Frame {
    FrameType type = FrameType::bye;
    uint16_t size = 0;
    const uint8_t* payload = nullptr;
};

// Splits a byte stream into frames. Bytes may arrive in pieces of any size;
// storage is fixed. A frame of an unknown type or a size its type does not
// allow makes the stream bad for good.
class FrameReader {
public:
    enum class Status { more, frame, bad };
    // Takes bytes up to the end of one frame at most; `used` says how many.
    // After Status::frame, frame() holds it until the next feed.
    Status feed(const uint8_t* data, size_t size, size_t& used);
    const Frame& frame() const { return frame_; }
    bool bad() const { return bad_; }

private:
    uint8_t buf_[header_bytes + max_payload_bytes] = {};
    size_t have_ = 0;
    size_t want_ = header_bytes;
    bool bad_ = false;
    Frame frame_;
};

// Whether a payload of `size` bytes is one a frame of type `type` may carry.
bool size_allowed(uint8_t type, size_t size);

// Appending encoders.
void put_frame(std::string& out, FrameType type, const void* payload, size_t size);
void put_hello(std::string& out, HelloKind kind);
void put_welcome(std::string& out, uint32_t pid);
void put_text(std::string& out, FrameType type, std::string_view text);
void put_cells(std::string& out, const TextPage& page, size_t first, size_t count);
void put_state(std::string& out, const TextPage& page);
void put_key(std::string& out, uint16_t key);
void put_status(std::string& out, FrameType type, int32_t status);

// What a node is doing, as a listing shows it.
enum class NodeState : uint8_t {
    in_call = 0,
    waiting = 1,   // for a caller to come to its listener
    attached = 2,  // a sysop is attached to its console
};

struct NodeInfo {
    uint32_t pid = 0;
    NodeState state = NodeState::in_call;
    int16_t minutes_left = 0;
    std::string line;    // COM1-COM4, FOSSIL or local
    std::string caller;  // the caller's name
};
void put_node_info(std::string& out, const NodeInfo& info);

// Decoders of a frame the reader gave; false when the payload does not fit.
bool read_hello(const Frame& f, uint8_t& client_version, HelloKind& kind);
bool read_welcome(const Frame& f, uint32_t& pid);
std::string read_text(const Frame& f);
// Cells into page; false when they would run past its end.
bool read_cells(const Frame& f, TextPage& page);
bool read_state(const Frame& f, TextPage& page);
bool read_key(const Frame& f, uint16_t& key);
bool read_status(const Frame& f, int32_t& status);
bool read_node_info(const Frame& f, NodeInfo& info);

}  // namespace pc::console_wire
