// Settings files and the values they must give, the same on every machine: the unit tests and
// the ARM run read them alike.
#pragma once

namespace settings_cases
{

// The five settings as read, with the record's start-up values before the file.
struct Settings {
    int cpu_clock, game_mode, game_rules, level, init_stones;
};

// A whole file and the settings it gives.
struct ReadCase {
    const char *name;
    const char *file;
    Settings expected;
};

inline constexpr ReadCase read_cases[] = {
    {"plain", "psp_cpu_clock=250\nmancala_level=3\n", {250, 0, 0, 3, 4}},
    {"key in any case", "PSP_CPU_CLOCK=250\nMancala_Init_Stones=6\n", {250, 0, 0, 1, 6}},
    {"spaces about the equal sign", "psp_cpu_clock = 250\n", {200, 0, 0, 1, 4}},
    {"blanks before the number", "psp_cpu_clock= 250\nmancala_level=\t 7\n", {250, 0, 0, 7, 4}},
    {"text after the number",
     "mancala_level=3abc\nmancala_game_mode=2 # both\n",
     {200, 2, 0, 3, 4}},
    {"empty value brought into range", "mancala_level=\n", {200, 0, 0, 1, 4}},
    {"comment in the first column", "#mancala_level=5\n", {200, 0, 0, 1, 4}},
    {"blank before the comment mark", " #mancala_level=5\n", {200, 0, 0, 1, 4}},
    {"later line wins", "mancala_level=5\nmancala_level=8\n", {200, 0, 0, 8, 4}},
    {"CR LF line ends", "mancala_level=5\r\nmancala_game_rules=1\r\n", {200, 0, 1, 5, 4}},
    {"stray carriage return", "mancala_level=5\rmancala_game_rules=1\n", {200, 0, 0, 5, 4}},
    {"lines without an equal sign", "\nhello\n\nmancala_level=4\n", {200, 0, 0, 4, 4}},
    {"unknown key", "mancala_depth=9\n", {200, 0, 0, 1, 4}},
    {"no line end at the end", "mancala_init_stones=7", {200, 0, 0, 1, 7}},
    {"sign", "mancala_level=+6\n", {200, 0, 0, 6, 4}},
    {"bytes above 127 in the key", "mancala_level\xe9=5\n\xc9mancala_level=6\n", {200, 0, 0, 1, 4}},
};

// One line of a file and the value it gives one setting.
struct RangeCase {
    const char *line;
    int Settings::*field;
    int expected;
};

// Values outside the menu's ranges are brought to the nearest end; inside they stay exact.
inline constexpr RangeCase range_cases[] = {
    {"psp_cpu_clock=295", &Settings::cpu_clock, 295},
    {"psp_cpu_clock=1000", &Settings::cpu_clock, 300},
    {"psp_cpu_clock=10", &Settings::cpu_clock, 200},
    {"psp_cpu_clock=-5", &Settings::cpu_clock, 200},
    {"mancala_game_mode=7", &Settings::game_mode, 2},
    {"mancala_game_mode=-1", &Settings::game_mode, 0},
    {"mancala_game_rules=5", &Settings::game_rules, 1},
    {"mancala_level=0", &Settings::level, 1},
    {"mancala_level=25", &Settings::level, 10},
    {"mancala_level=10", &Settings::level, 10},
    {"mancala_init_stones=30", &Settings::init_stones, 8},
    {"mancala_init_stones=3", &Settings::init_stones, 4},
    {"mancala_init_stones=8", &Settings::init_stones, 8},
    // At the ends of an int and past them: out of range, never wrapped around, whatever the width
    // of the machine's long.
    {"mancala_level=2147483647", &Settings::level, 10},
    {"mancala_level=-2147483647", &Settings::level, 1},
    {"mancala_level=-2147483648", &Settings::level, 1},
    {"mancala_init_stones=2147483648", &Settings::init_stones, 8},
    {"mancala_init_stones=-2147483649", &Settings::init_stones, 4},
    {"mancala_level=4294967297", &Settings::level, 10},
    {"mancala_level=4294967301", &Settings::level, 10},
    {"mancala_level=-4294967291", &Settings::level, 1},
    {"psp_cpu_clock=3000000000", &Settings::cpu_clock, 300},
    {"psp_cpu_clock=4294967546", &Settings::cpu_clock, 300},
    {"psp_cpu_clock=-4294967046", &Settings::cpu_clock, 200},
    {"mancala_level=00000000000000000000007", &Settings::level, 7},
    {"mancala_level=99999999999999999999999", &Settings::level, 10},
    {"mancala_level=-99999999999999999999999", &Settings::level, 1},
    {"mancala_game_mode=18446744073709551617", &Settings::game_mode, 2},
};

} // namespace settings_cases
