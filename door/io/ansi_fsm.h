#pragma once
// The local ANSI interpreter's states and its pure transition function:
// given the state, the sequence length and a character, what to do and
// where to go. ansi.cpp acts on the result.
#include <cstdint>

enum class AnsiState : uint8_t {
    text,     // plain text
    escape,   // ESC seen
    bracket,  // ESC [ seen
    params,   // ESC [ and parameter characters
};

enum class AnsiAction : uint8_t {
    draw,       // local_tty_putc with the character
    store,      // keep the character in the sequence buffer
    bell,       // BEL: "\a" to standard output
    backspace,  // BS or DEL: cursor left, no erase
    tab,        // spaces to the next column 1 modulo 8
    newline,    // LF: line feed and carriage return
    carriage_return,
    form_feed,        // clear the window, cursor home
    draw_escape,      // ESC ESC: draw the first ESC as its glyph
    draw_escape_and,  // ESC x: draw the ESC glyph, then x
    perform_bare,     // a final after ESC [
    perform_params,   // a final after ESC [ and parameters
    drop,             // an unknown or malformed sequence: draw nothing
};

struct AnsiStep {
    AnsiState next = AnsiState::text;
    AnsiAction action = AnsiAction::draw;
    bool operator==(const AnsiStep&) const = default;
};

// The sequence buffer holds ESC, "[", the parameters and the final.
constexpr int ansi_sequence_capacity = 255;

// clang-format off
constexpr bool ansi_bare_final(int ch) {
    switch (ch) {
        case 'A': case 'B': case 'C': case 'D': case 'H': case 'F': case 'K': case 's': case 'u':
            return true;
        default:
            return false;
    }
}

constexpr bool ansi_params_final(int ch) {
    switch (ch) {
        case 'A': case 'B': case 'C': case 'D': case 'H': case 'F': case 'J': case 'm': case 'n':
            return true;
        default:
            return false;
    }
}

constexpr bool ansi_digit(int ch) { return ch >= '0' && ch <= '9'; }

// length: characters held in the sequence buffer (0 in plain text).
constexpr AnsiStep ansi_step(AnsiState state, int length, int ch) {
    using S = AnsiState;
    using A = AnsiAction;
    switch (state) {
        case S::text:
            switch (ch) {
                case 27: return {S::escape, A::store};
                case 7: return {S::text, A::bell};
                case 8: case 127: return {S::text, A::backspace};
                case 9: return {S::text, A::tab};
                case 10: return {S::text, A::newline};
                case 13: return {S::text, A::carriage_return};
                case 12: return {S::text, A::form_feed};
                default: return {S::text, A::draw};
            }
        case S::escape:
            if (ch == '[') return {S::bracket, A::store};
            if (ch == 27) return {S::escape, A::draw_escape};
            return {S::text, A::draw_escape_and};
        case S::bracket:
            if (ansi_digit(ch)) return {S::params, A::store};
            if (ansi_bare_final(ch)) return {S::text, A::perform_bare};
            return {S::text, A::drop};
        case S::params:
            if (ansi_digit(ch) || ch == ';') {
                // Room must stay for the final character.
                if (length + 1 >= ansi_sequence_capacity) return {S::text, A::drop};
                return {S::params, A::store};
            }
            if (ansi_params_final(ch)) return {S::text, A::perform_params};
            return {S::text, A::drop};
    }
    return {S::text, A::drop};
}
// clang-format on
