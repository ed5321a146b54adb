// The settings file cases read on whatever machine runs this: one line per case with the five
// values read, and a failure for each value other than expected. Built where GoogleTest is not.
#include "psp_global.h"
#include "settings_cases.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <iterator>

namespace
{

using settings_cases::Settings;

// Reads a settings file of the given content over the start-up values.
Settings loc_read(const char *content)
{
    FILE *file = fopen("mancala.cfg", "w");
    if (file == nullptr || fputs(content, file) == EOF || fclose(file) != 0) {
        perror("mancala.cfg");
        exit(2);
    }
    MANCALA = MANCALA_t{};
    MANCALA.cpu_clock = 200;
    MANCALA.level = 1;
    MANCALA.init_stones = 4;
    psp_parse_configuration();
    return {MANCALA.cpu_clock, MANCALA.game_mode, MANCALA.game_rules, MANCALA.level,
            MANCALA.init_stones};
}

// Prints what a case read; 1 when it is not what was expected.
int loc_report(const char *name, const Settings &got, bool as_expected)
{
    printf("%-40s %d %d %d %d %d%s\n", name, got.cpu_clock, got.game_mode, got.game_rules,
           got.level, got.init_stones, as_expected ? "" : "  <- not as expected");
    return as_expected ? 0 : 1;
}

// Runs the whole-file cases; the number that failed.
int loc_read_cases(void)
{
    int failures = 0;
    for (const settings_cases::ReadCase &c : settings_cases::read_cases) {
        Settings got = loc_read(c.file);
        const Settings &want = c.expected;
        bool same = got.cpu_clock == want.cpu_clock && got.game_mode == want.game_mode &&
                    got.game_rules == want.game_rules && got.level == want.level &&
                    got.init_stones == want.init_stones;
        failures += loc_report(c.name, got, same);
    }
    return failures;
}

// Runs the one-line cases; the number that failed.
int loc_range_cases(void)
{
    int failures = 0;
    for (const settings_cases::RangeCase &c : settings_cases::range_cases) {
        char content[128];
        snprintf(content, sizeof(content), "%s\n", c.line);
        Settings got = loc_read(content);
        failures += loc_report(c.line, got, got.*c.field == c.expected);
    }
    return failures;
}

} // namespace

int main(void)
{
    char folder[] = "/tmp/mancala-settings-XXXXXX";
    if (mkdtemp(folder) == nullptr || chdir(folder) != 0) {
        perror(folder);
        return 2;
    }
    int failures = loc_read_cases() + loc_range_cases();
    unlink("mancala.cfg");
    rmdir(folder);
    printf("%d of %d cases not as expected\n", failures,
           (int)(std::size(settings_cases::read_cases) + std::size(settings_cases::range_cases)));
    return failures == 0 ? 0 : 1;
}
