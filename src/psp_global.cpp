// The game state record: start-up defaults, the reset that begins a game, the settings file.
#include "psp_global.h"

#include "cpulcd.h"
#include "game_history.h"
#include "platform.h"
#include "platform_regular_file.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

MANCALA_t MANCALA;

namespace
{

constexpr const char *CONFIG_FILE = "./mancala.cfg";
constexpr const char *TEMP_SUFFIX = ".tmp"; // a file is written whole under its name plus this

// A setting of the file: its key, its field and the range the menu keeps it in.
struct Setting {
    const char *key;
    int32_t MANCALA_t::*field;
    int min;
    int max;
};

constexpr Setting loc_settings[] = {
    {"psp_cpu_clock", &MANCALA_t::cpu_clock, 200, 300},
    {"mancala_game_mode", &MANCALA_t::game_mode, 0, 2},
    {"mancala_game_rules", &MANCALA_t::game_rules, 0, 1},
    {"mancala_level", &MANCALA_t::level, 1, 10},
    {"mancala_init_stones", &MANCALA_t::init_stones, 4, 8},
};

// The number at the start of text as atoi reads it (blanks, sign, digits up to the first other
// character, 0 without digits); a number beyond the range of an int comes back as INT_MIN or
// INT_MAX, which every setting's range excludes. Reading stops at the first digit that would take
// the number past an int, so no machine's arithmetic ever overflows.
int loc_parse_number(const char *text)
{
    while (isspace((unsigned char)*text)) {
        text++;
    }
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') {
        text++;
    }
    int value = 0;
    for (; isdigit((unsigned char)*text); text++) {
        int digit = *text - '0';
        if (value > (INT_MAX - digit) / 10) {
            return negative ? INT_MIN : INT_MAX;
        }
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// Brings a value read from the file into the setting's range.
int32_t loc_clamp(int value, const Setting &setting)
{
    if (value < setting.min) {
        return setting.min;
    }
    if (value > setting.max) {
        return setting.max;
    }
    return (int32_t)value;
}

// Applies one line of the settings file; comments, lines without "=" and unknown keys are skipped.
void loc_parse_line(char *line)
{
    line[strcspn(line, "\n")] = '\0';
    line[strcspn(line, "\r")] = '\0';
    if (line[0] == '#') {
        return;
    }
    char *equal = strchr(line, '=');
    if (equal == nullptr) {
        return;
    }
    *equal = '\0';
    for (const Setting &setting : loc_settings) {
        if (strcasecmp(line, setting.key) == 0) {
            MANCALA.*setting.field = loc_clamp(loc_parse_number(equal + 1), setting);
        }
    }
}

// The five settings as the file holds them, into text; its length, or -1 when it does not fit.
int loc_settings_text(char *text, size_t size)
{
    size_t length = 0;
    for (const Setting &setting : loc_settings) {
        int n = snprintf(text + length, size - length, "%s=%d\n", setting.key,
                         (int)(MANCALA.*setting.field));
        if (n < 0 || (size_t)n >= size - length) {
            return -1;
        }
        length += (size_t)n;
    }
    return (int)length;
}

// Says in one line why a file could not be written; returns 1, the writers' failure.
int loc_write_failed(const char *path, const char *why, const char *name, int error)
{
    fprintf(stderr, "unable to save %s: %s%s%s%s%s\n", path, why, name ? " " : "", name ? name : "",
            error ? ": " : "", error ? strerror(error) : "");
    return 1;
}

// Writes all of the text to a descriptor; the error number, 0 when all of it went.
int loc_write_all(int fd, const char *data, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n < 0 ? errno : EIO;
        }
        data += n;
        size -= (size_t)n;
    }
    return 0;
}

} // namespace

void psp_global_init(void)
{
    MANCALA.frame_color = 0;
    MANCALA.game_mode = 0;
    MANCALA.game_rules = 0;
    MANCALA.level = 1;
    MANCALA.screenshot_request = 0;
    MANCALA.init_stones = 4;
    MANCALA.cpu_clock = 200;
    psp_parse_configuration();
    psp_global_reset();
    set_speed_clock(MANCALA.cpu_clock);
}

void psp_global_reset(void)
{
    game_history_clear();
    MANCALA.cursor[1] = 0;
    MANCALA.cursor[0] = 0;
    MANCALA.score[1] = 0;
    MANCALA.score[0] = 0;
    MANCALA.game_over = 0;
    MANCALA.computer_side = 1;
    MANCALA.side_to_move = 0;
    for (int32_t &pit : MANCALA.pits) {
        pit = MANCALA.init_stones;
    }
}

int psp_parse_configuration(void)
{
    const char *path = platform_file_path(CONFIG_FILE, 0);
    FILE *file = path != nullptr ? platform_open_regular(path) : nullptr;
    if (file == nullptr) {
        return 0;
    }
    char buffer[512];
    while (fgets(buffer, sizeof(buffer), file) != nullptr) {
        loc_parse_line(buffer);
    }
    fclose(file);
    return 0;
}

int psp_save_configuration(void)
{
    char text[256];
    int length = loc_settings_text(text, sizeof(text));
    if (length < 0) {
        return loc_write_failed(CONFIG_FILE, "the settings do not fit their buffer", nullptr, 0);
    }
    const char *path = platform_file_path(CONFIG_FILE, 1);
    if (path == nullptr) {
        return loc_write_failed(CONFIG_FILE, "no folder for it (is HOME a folder?)", nullptr, 0);
    }
    return psp_global_write_file(path, text, (size_t)length);
}

int psp_global_write_file(const char *path, const char *data, size_t size)
{
    char temp[PATH_MAX];
    if (snprintf(temp, sizeof(temp), "%s%s", path, TEMP_SUFFIX) >= (int)sizeof(temp)) {
        return loc_write_failed(path, "the name is too long", nullptr, 0);
    }
    // A file the player made read-only stays as it is.
    struct stat info;
    if (lstat(path, &info) == 0 && S_ISREG(info.st_mode) && access(path, W_OK) != 0) {
        return loc_write_failed(path, "the file is read-only", nullptr, errno);
    }
    // Whatever stands at the temporary name (a file left by a write cut short, a link, a FIFO)
    // goes, and the file is made anew there: never through a link, never one that was there.
    unlink(temp);
    int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        return loc_write_failed(path, "cannot make", temp, errno);
    }
    int error = loc_write_all(fd, data, size);
    if (error == 0 && fsync(fd) != 0) {
        error = errno;
    }
    if (close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        unlink(temp);
        return loc_write_failed(path, "cannot write", temp, error);
    }
    // The old file stays whole until the new one takes its place; a link there is replaced.
    if (rename(temp, path) != 0) {
        error = errno;
        unlink(temp);
        return loc_write_failed(path, "cannot replace it by", temp, error);
    }
    platform_file_kept(path);
    return 0;
}
