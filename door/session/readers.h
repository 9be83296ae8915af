#pragma once
// The drop-file formats as tables, the one routine that reads each kind of
// format, and the BBS type keywords with their readers.
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace kit {

// The fields of DoorSession a drop file fills.
enum class Field : uint8_t {
    user_name,
    alias,
    location,
    phone,
    security_level,
    time_limit,
    ansi,
    node,
    baud,
    com_port,
    error_correcting,
    comm_handle,  // not in the record: the caller's line a drop file names (drop_comm)
};

// How the text of one line becomes its field.
enum class LineKind : uint8_t {
    text,                // stored whole, cut to 80 characters
    number,              // decimal from character `cut` on; a 16-bit field keeps the low bits
    equals,              // the flag is 1 when the line equals `match`, else 0
    set_if_equals,       // the flag becomes 1 when the line equals `match`, else keeps its value
    name_first,          // first part of the name, joined by one blank with the next name_last
    name_last,           // second part of the name
    speed_code,          // a code 0-5 indexes wc_speeds; any other code leaves the field
    seconds,             // seconds divided by 60 in 32 bits; the minutes keep their low 16 bits
    speed_unless_local,  // a number, but 0 when com_port is 0
    comm_type,           // 0 local, 1 serial, 2 telnet into drop_comm; com_port 0 or 1
    from_one,            // the flag is 1 when the number is 1 or more, else 0
};

// One used line of a text drop file.
struct DropLine {
    int16_t line;  // counted from 1, in ascending order
    Field field;
    LineKind kind;
    uint8_t cut = 0;              // characters before the number (COM2: gives 2 after 3)
    const char* match = nullptr;  // the text a flag line is compared with
};

// A text drop file: its name, its used lines up to the last, and whether
// the alias is a copy of the name once the lines are read.
struct TextFormat {
    const char* file;
    const DropLine* lines;
    size_t count;
    bool alias_is_name;
};

// How bytes of a binary record become their field.
enum class ByteKind : uint8_t {
    text,         // blank-padded up to `width` or a NUL byte, then trim_spaces
    number_text,  // the same, read through line_buf, then as a decimal number
    equals_y,     // the flag is 1 when the byte is the character Y
    int16_le,     // a little-endian signed 16-bit integer
    int8,         // the byte as a signed 8-bit integer
    digit,        // the byte as a signed 8-bit value minus the code of 0
    uint8,        // the byte as an unsigned 8-bit integer
};

// One field of a binary drop file: which record, where, how wide.
struct DropBytes {
    uint8_t record;  // index into BinaryFormat::records
    uint16_t offset;
    uint8_t width;
    Field field;
    ByteKind kind;
};

// A binary record read whole from the start of its file.
struct DropRecord {
    const char* file;
    uint16_t size;
};

// Bounds of the binary formats: records per format, bytes per record.
inline constexpr size_t drop_records_max = 2;
inline constexpr size_t drop_record_max = 512;

// A binary drop format: its records, read in order, then its fields.
struct BinaryFormat {
    const DropRecord* records;
    size_t record_count;
    const DropBytes* fields;
    size_t count;
    bool alias_is_name;
};

// The speeds of the WC speed codes 0-5: code 0 is 2400, code 5 a local session.
inline constexpr int32_t wc_speeds[] = {2400, 300, 1200, 9600, 19200, 0};

// The caller's line as a drop file names it: its kind and the descriptor
// the BBS handed over open. Reset by the reader that fills it.
struct DropComm {
    int32_t type = 0;  // 0 local, 1 serial (or pty), 2 telnet
    int32_t handle = -1;
};
extern DropComm drop_comm;

// Opens the file, reads its lines in order and stores each field as soon as
// its line is read; a start-up message and status 1 when a line is missing.
void read_text_drop(const TextFormat& format);
// Reads every record whole, closing each file, then stores the fields.
void read_binary_drop(const BinaryFormat& format);

// The record's text field named by f (f names a text field).
char (&text_field(Field f))[81];
// The record's 16-bit field named by f (f names one, baud excepted).
int16_t& short_field(Field f);
// Stores a number: baud whole, any other field its low 16 bits.
void store_number(Field f, int32_t value);

// Builds file_name from drop_path and name, checks that it exists and opens
// it into drop_file (text or binary); a start-up message when it cannot.
void open_drop_file(const char* name, const char* mode);

struct DropReader {
    const char* keyword;  // line 1 of the kit file, upper case
    void (*read)();
};

// In the order door_read_config tries them.
extern const DropReader drop_readers[8];

// The line DOOR32.SYS names, now that it is read: none for a local caller,
// else handed to the stand-in unless a machine option names the line; a
// start-up message and status 1 for a type or handle that names no line.
void take_drop_comm_line();

}  // namespace kit
