/*
 * Turns console messages into bytes and back, for both ends of the socket. Each put function
 * appends one whole frame to a string: a type byte, a 16-bit payload size and the payload, with
 * numbers low byte first. On the way in, FrameReader::feed gathers bytes until a frame is
 * complete, checking its size against size_rules, and the read function for that type then decodes
 * it. Each put and read pair shares one field order, so a change to one needs the same change in
 * the other.
 */
#include "pc/host/console/console_frames.h"

#include <cstring>

namespace pc::console_wire {

namespace {

// Six single bytes and the 32-bit bell count.
constexpr size_t state_bytes = 10;
constexpr size_t line_name_bytes = 8;
constexpr size_t caller_name_bytes = 80;
// The pid, the minutes, the padded line name and the state: 4 + 2 + 8 + 1 = 15 bytes. With a
// caller's name of up to 80 bytes the payload runs from 15 to 95.
constexpr size_t node_info_fixed_bytes = 4 + 2 + line_name_bytes + 1;
constexpr uint8_t state_display_enabled = 0x01;

// The payload sizes each frame type allows.
struct SizeRule {
    // Both bounds are inclusive. A type without a rule is refused by size_allowed, so a new frame
    // type needs a row in the table.
    FrameType type;
    size_t min, max;
    bool even;  // cells come in pairs of bytes after the 16-bit index
};
constexpr SizeRule size_rules[] = {
    {FrameType::hello, 2, 2, false},
    {FrameType::welcome, 5, 5, false},
    {FrameType::refused, 0, max_text_bytes, false},
    {FrameType::cells, 4, 2 + 2 * TextPage::cell_count, true},
    {FrameType::state, state_bytes, state_bytes, false},
    {FrameType::key, 2, 2, false},
    {FrameType::shell, 0, max_text_bytes, false},
    {FrameType::shell_done, 4, 4, false},
    {FrameType::node_info, node_info_fixed_bytes, node_info_fixed_bytes + caller_name_bytes, false},
    {FrameType::bye, 4, 4, false},
};

void put16(std::string& out, uint16_t v) {
    out += char(v & 0xFF);
    out += char(v >> 8);
}
void put32(std::string& out, uint32_t v) {
    put16(out, uint16_t(v));
    put16(out, uint16_t(v >> 16));
}
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// The upper half is widened before the shift, so its top bit never lands in a sign bit.
uint32_t get32(const uint8_t* p) { return get16(p) | uint32_t(get16(p + 2)) << 16; }

// Starts a frame whose payload the caller appends next.
void begin(std::string& out, FrameType type, size_t size) {
    // The size is cut to 16 bits without a check, and it must equal what the caller then appends,
    // or the reader loses its place in the stream.
    out += char(type);
    put16(out, uint16_t(size));
}

}  // namespace

bool size_allowed(uint8_t type, size_t size) {
    for (const SizeRule& r : size_rules)
        if (uint8_t(r.type) == type)
            return size >= r.min && size <= r.max && (!r.even || size % 2 == 0);
    return false;
}

// Hands out at most one frame per call and sets used to the bytes consumed, so the caller feeds
// the rest again. The frame's payload points into buf_ and holds only until the next feed. A bad
// header is final, since there is no way to find where the next frame starts.
FrameReader::Status FrameReader::feed(const uint8_t* data, size_t size, size_t& used) {
    used = 0;
    if (bad_) return Status::bad;
    if (have_ == want_) {  // the last frame was handed out: start the next
        have_ = 0;
        want_ = header_bytes;
    }
    while (used < size) {
        size_t take = want_ - have_;
        if (take > size - used) take = size - used;
        std::memcpy(buf_ + have_, data + used, take);
        have_ += take;
        used += take;
        if (have_ < want_) break;
        // While want_ is still header_bytes only the header has been read. The size is checked
        // before any payload byte is copied into buf_. For a key frame of size 2, want_ grows by 2
        // and the loop goes on; an empty payload falls through and is a complete frame at once.
        if (want_ == header_bytes) {
            size_t payload = get16(buf_ + 1);
            if (!size_allowed(buf_[0], payload)) {
                bad_ = true;
                return Status::bad;
            }
            want_ = header_bytes + payload;
            if (payload > 0) continue;
        }
        frame_ = Frame{FrameType(buf_[0]), uint16_t(want_ - header_bytes), buf_ + header_bytes};
        return Status::frame;
    }
    return Status::more;
}

void put_frame(std::string& out, FrameType type, const void* payload, size_t size) {
    begin(out, type, size);
    out.append(static_cast<const char*>(payload), size);
}

void put_hello(std::string& out, HelloKind kind) {
    const uint8_t p[2] = {version, uint8_t(kind)};
    put_frame(out, FrameType::hello, p, sizeof p);
}

void put_welcome(std::string& out, uint32_t pid) {
    begin(out, FrameType::welcome, 5);
    out += char(version);
    put32(out, pid);
}

void put_text(std::string& out, FrameType type, std::string_view text) {
    // Longer text is cut, because the receiving reader would refuse the frame and everything after
    // it.
    if (text.size() > max_text_bytes) text = text.substr(0, max_text_bytes);
    put_frame(out, type, text.data(), text.size());
}

void put_cells(std::string& out, const TextPage& page, size_t first, size_t count) {
    if (first >= size_t(TextPage::cell_count) || count == 0) return;
    // Clips the run to the end of the page: starting at the last cell with a count of 5, one cell
    // goes out in a 4-byte payload. An empty run writes no frame at all, as the size rule asks for
    // at least one cell.
    if (count > size_t(TextPage::cell_count) - first) count = size_t(TextPage::cell_count) - first;
    begin(out, FrameType::cells, 2 + 2 * count);
    put16(out, uint16_t(first));
    for (size_t i = 0; i < count; ++i) put16(out, page.cells[first + i]);
}

void put_state(std::string& out, const TextPage& page) {
    begin(out, FrameType::state, state_bytes);
    out += char(page.mode);
    out += char(page.display_enabled ? state_display_enabled : 0);
    out += char(page.cursor.row);
    out += char(page.cursor.col);
    out += char(page.cursor.start_line);
    out += char(page.cursor.end_line);
    put32(out, page.bells);
}

void put_key(std::string& out, uint16_t key) {
    begin(out, FrameType::key, 2);
    put16(out, key);
}

void put_status(std::string& out, FrameType type, int32_t status) {
    begin(out, type, 4);
    put32(out, uint32_t(status));
}

void put_node_info(std::string& out, const NodeInfo& info) {
    size_t caller = info.caller.size() < caller_name_bytes ? info.caller.size() : caller_name_bytes;
    begin(out, FrameType::node_info, node_info_fixed_bytes + caller);
    put32(out, info.pid);
    // A negative count survives the trip: -1 goes out as 0xFFFF and read_node_info casts it back
    // to -1.
    put16(out, uint16_t(info.minutes_left));
    std::string line = info.line.substr(0, line_name_bytes);
    line.resize(line_name_bytes, '\0');
    out += line;
    out += char(info.state);
    // The name comes last and needs no length of its own; the reader takes whatever follows the
    // fixed part.
    out.append(info.caller, 0, caller);
}

bool read_hello(const Frame& f, uint8_t& client_version, HelloKind& kind) {
    if (f.type != FrameType::hello || f.size != 2) return false;
    // The version is passed on unchecked, so the caller decides what to do with a different one,
    // whereas read_welcome refuses it.
    client_version = f.payload[0];
    kind = HelloKind(f.payload[1]);
    return kind == HelloKind::attach || kind == HelloKind::query;
}

bool read_welcome(const Frame& f, uint32_t& pid) {
    if (f.type != FrameType::welcome || f.size != 5 || f.payload[0] != version) return false;
    pid = get32(f.payload + 1);
    return true;
}

std::string read_text(const Frame& f) {
    return std::string(reinterpret_cast<const char*>(f.payload), f.size);
}

bool read_cells(const Frame& f, TextPage& page) {
    if (f.type != FrameType::cells || f.size < 4 || f.size % 2 != 0) return false;
    size_t first = get16(f.payload);
    size_t count = (f.size - 2u) / 2;
    // Testing first before subtracting keeps the difference from wrapping round. A run that
    // overshoots the page is refused whole, with no cell changed.
    if (first >= size_t(TextPage::cell_count) || count > size_t(TextPage::cell_count) - first)
        return false;
    for (size_t i = 0; i < count; ++i) page.cells[first + i] = get16(f.payload + 2 + 2 * i);
    return true;
}

bool read_state(const Frame& f, TextPage& page) {
    if (f.type != FrameType::state || f.size != state_bytes) return false;
    page.mode = f.payload[0];
    page.display_enabled = (f.payload[1] & state_display_enabled) != 0;
    page.cursor.row = f.payload[2];
    page.cursor.col = f.payload[3];
    page.cursor.start_line = f.payload[4];
    page.cursor.end_line = f.payload[5];
    // Replaces the page's count with the sender's total; Attachment::on_frame saves its own count
    // before the call for that reason.
    page.bells = get32(f.payload + 6);
    ++page.generation;
    return true;
}

bool read_key(const Frame& f, uint16_t& key) {
    if (f.type != FrameType::key || f.size != 2) return false;
    key = get16(f.payload);
    return true;
}

bool read_status(const Frame& f, int32_t& status) {
    if ((f.type != FrameType::shell_done && f.type != FrameType::bye) || f.size != 4) return false;
    status = int32_t(get32(f.payload));
    return true;
}

bool read_node_info(const Frame& f, NodeInfo& info) {
    if (f.type != FrameType::node_info || f.size < node_info_fixed_bytes) return false;
    info.pid = get32(f.payload);
    info.minutes_left = int16_t(get16(f.payload + 4));
    const char* line = reinterpret_cast<const char*>(f.payload + 6);
    // A name that fills all eight bytes has no terminating zero, so the search must stop at the
    // field's end.
    info.line.assign(line, strnlen(line, line_name_bytes));
    uint8_t state = f.payload[6 + line_name_bytes];
    // Checked before the cast, so info.state never holds a value outside the enum. On this failure
    // the pid, minutes and line have already been overwritten, so info is of use only when the
    // result is true.
    if (state > uint8_t(NodeState::attached)) return false;
    info.state = NodeState(state);
    info.caller.assign(reinterpret_cast<const char*>(f.payload + node_info_fixed_bytes),
                       f.size - node_info_fixed_bytes);
    return true;
}

}  // namespace pc::console_wire
