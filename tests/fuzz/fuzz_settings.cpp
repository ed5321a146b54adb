// The settings reader on any file: every setting lands in its range and holds what the reading
// rules give, worked out here on their own (a line at a time, keys without regard to case, the
// number as atoi reads it, brought to the nearest end of its range).
#include "fuzz_folder.h"
#include "psp_global.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <iterator>
#include <string>

namespace
{

// A setting as the rules describe it: its key, where it lives, its range.
struct Rule {
    const char *key;
    int32_t MANCALA_t::*field;
    long long low, high;
};

constexpr Rule loc_rules[] = {
    {"psp_cpu_clock", &MANCALA_t::cpu_clock, 200, 300},
    {"mancala_game_mode", &MANCALA_t::game_mode, 0, 2},
    {"mancala_game_rules", &MANCALA_t::game_rules, 0, 1},
    {"mancala_level", &MANCALA_t::level, 1, 10},
    {"mancala_init_stones", &MANCALA_t::init_stones, 4, 8},
};

// The longest piece one read of a line takes.
constexpr size_t READ_CHARS = 511;

// Lower case for ASCII letters only.
char loc_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
}

// True when two keys are the same letters whatever their case.
bool loc_same_key(const std::string &a, const char *b)
{
    if (a.size() != strlen(b)) {
        return false;
    }
    for (size_t i = 0; i < a.size(); i++) {
        if (loc_lower(a[i]) != loc_lower(b[i])) {
            return false;
        }
    }
    return true;
}

// The value of the text after "=", brought into [low, high]: blanks, a sign, then digits.
long long loc_value(const std::string &text, long long low, long long high)
{
    size_t i = std::min(text.find_first_not_of(" \t\v\f"), text.size());
    bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        i++;
    }
    size_t end = i;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
        end++;
    }
    std::string digits = text.substr(i, end - i);
    digits.erase(0, digits.find_first_not_of('0'));
    // Past ten digits a number is beyond any range; up to ten it fits a long long.
    long long value = digits.size() > 10 ? high + 1 : (digits.empty() ? 0 : std::stoll(digits));
    if (negative) {
        value = -value;
    }
    return value < low ? low : value > high ? high : value;
}

// Applies one line (its text without the line end) to the expected settings.
void loc_apply(const std::string &line, long long expected[])
{
    size_t equal = line.find('=');
    if (line.empty() || line[0] == '#' || equal == std::string::npos) {
        return;
    }
    std::string key = line.substr(0, equal);
    for (size_t k = 0; k < std::size(loc_rules); k++) {
        if (loc_same_key(key, loc_rules[k].key)) {
            expected[k] = loc_value(line.substr(equal + 1), loc_rules[k].low, loc_rules[k].high);
        }
    }
}

// The settings that a file of these bytes gives over the given ones.
void loc_expect(const uint8_t *data, size_t size, long long expected[])
{
    size_t pos = 0;
    while (pos < size) {
        size_t end = pos;
        while (end < size && end - pos < READ_CHARS && data[end++] != '\n') {
        }
        std::string piece((const char *)data + pos, end - pos);
        pos = end;
        // A line's text ends at its line feed, its carriage return or a zero byte.
        loc_apply(piece.substr(0, piece.find_first_of(std::string("\n\r\0", 3))), expected);
    }
}

// Stops the run with the file and what went wrong.
[[noreturn]] void loc_fail(const char *what, const char *key, long long want, long long got)
{
    fprintf(stderr, "%s: %s expected %lld, read %lld\n", what, key, want, got);
    abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    constexpr const char *entries[] = {"mancala.cfg"};
    fuzz_folder_make("/tmp/mancala-fuzz-settings-XXXXXX", entries, std::size(entries));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_folder_write("mancala.cfg", data, size);
    // Start-up values in the settings, a mark in every other field.
    MANCALA_t before;
    memset(&before, 0x5A, sizeof(before));
    before.cpu_clock = 200;
    before.game_mode = 0;
    before.game_rules = 0;
    before.level = 1;
    before.init_stones = 4;
    MANCALA = before;
    long long expected[std::size(loc_rules)];
    for (size_t k = 0; k < std::size(loc_rules); k++) {
        expected[k] = before.*loc_rules[k].field;
    }
    loc_expect(data, size, expected);

    if (psp_parse_configuration() != 0) {
        loc_fail("result", "psp_parse_configuration", 0, 1);
    }
    MANCALA_t after = MANCALA;
    for (size_t k = 0; k < std::size(loc_rules); k++) {
        const Rule &rule = loc_rules[k];
        long long got = after.*rule.field;
        if (got < rule.low || got > rule.high) {
            loc_fail("out of range", rule.key, expected[k], got);
        }
        if (got != expected[k]) {
            loc_fail("not as the rules read it", rule.key, expected[k], got);
        }
        after.*rule.field = before.*rule.field;
    }
    if (memcmp(&after, &before, sizeof(after)) != 0) {
        loc_fail("a field that is no setting changed", "record", 0, 1);
    }
    fuzz_folder_leave();
    return 0;
}
