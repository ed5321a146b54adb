// The help loader on any file: as many lines as the file has (at most the viewer's 256), each the
// text of its line without the line end, and for a small file a page drawn over the board image
// with every row as the font and the lines say.
#include "fuzz_folder.h"
#include "psp_font.h"
#include "psp_menu_help.h"
#include "psp_sdl.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <iterator>
#include <string>
#include <vector>

namespace
{

// The longest piece one read of a line takes.
constexpr size_t READ_CHARS = 511;
// Files up to this size also have a page drawn and checked.
constexpr size_t DRAWN_FILE_SIZE = 256;
constexpr int SCREEN_W = 320;
constexpr int SCREEN_H = 240;
constexpr int PAGE_ROWS = 24;
constexpr int ROW_CHARS = 53;

// The screen with the board image alone.
std::vector<uint16_t> loc_board;

// The lines a file of these bytes gives: pieces of one read each, cut at a line feed, a carriage
// return or a zero byte, no more than the viewer keeps.
std::vector<std::string> loc_expected_lines(const uint8_t *data, size_t size)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < size && lines.size() < (size_t)MAX_HELP_LINE) {
        size_t end = pos;
        while (end < size && end - pos < READ_CHARS && data[end++] != '\n') {
        }
        std::string piece((const char *)data + pos, end - pos);
        pos = end;
        lines.push_back(piece.substr(0, piece.find_first_of(std::string("\n\r\0", 3))));
    }
    return lines;
}

// Stops the run with what went wrong.
[[noreturn]] void loc_fail(const char *what, long long want, long long got)
{
    fprintf(stderr, "%s: expected %lld, got %lld\n", what, want, got);
    abort();
}

// The pixel that row text puts at column x, y of its row: the glyph's ink or the board under it.
uint16_t loc_text_pixel(const std::string &text, int x, int y, int row, uint16_t ink)
{
    unsigned char c = (unsigned char)text[x / 6];
    bool on = psp_font_6x10[c * 10 + y] & (0x20 >> (x % 6));
    return on ? ink : loc_board[(row * 10 + y) * SCREEN_W + x];
}

// Checks the page drawn from the given top line against the lines.
void loc_check_page(const std::vector<std::string> &lines, int top)
{
    const uint16_t ink = (uint16_t)psp_sdl_rgb(80, 16, 80);
    const uint16_t *screen = (const uint16_t *)back_surface->pixels;
    for (int row = 0; row < PAGE_ROWS; row++) {
        bool shown = top + row < (int)lines.size();
        std::string text = shown ? lines[top + row] : std::string();
        text.resize(ROW_CHARS, ' ');
        for (int y = 0; y < 10; y++) {
            for (int x = 0; x < SCREEN_W; x++) {
                int at = (row * 10 + y) * SCREEN_W + x;
                uint16_t want = shown && x < ROW_CHARS * 6 ? loc_text_pixel(text, x, y, row, ink)
                                                           : loc_board[at];
                if (screen[at] != want) {
                    fprintf(stderr, "page from line %d, row %d, pixel (%d, %d):\n", top, row, x,
                            row * 10 + y);
                    loc_fail("pixel", want, screen[at]);
                }
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    constexpr const char *entries[] = {"help.txt", "images"};
    fuzz_folder_make("/tmp/mancala-fuzz-help-XXXXXX", entries, std::size(entries));
    fuzz_folder_enter();
    if (symlink(MANCALA_SOURCE_DIR "/images", "images") != 0 || psp_sdl_init() != 1) {
        perror("images");
        abort();
    }
    psp_sdl_blit_board();
    const uint16_t *screen = (const uint16_t *)back_surface->pixels;
    loc_board.assign(screen, screen + SCREEN_W * SCREEN_H);
    fuzz_folder_leave();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_folder_write("help.txt", data, size);
    psp_reset_help();
    psp_initialize_help();
    std::vector<std::string> lines = loc_expected_lines(data, size);
    if (psp_help_size != (int)lines.size()) {
        loc_fail("line count", (long long)lines.size(), psp_help_size);
    }
    if (psp_help_current != 0) {
        loc_fail("top line after loading", 0, psp_help_current);
    }
    for (size_t i = 0; i < lines.size(); i++) {
        if (psp_help[i] == nullptr || strlen(psp_help[i]) != lines[i].size() ||
            lines[i] != psp_help[i]) {
            fprintf(stderr, "line %zu differs\n", i);
            loc_fail("line length", (long long)lines[i].size(),
                     psp_help[i] ? (long long)strlen(psp_help[i]) : -1);
        }
    }
    if (size <= DRAWN_FILE_SIZE && !lines.empty()) {
        // Any line may be the top one: the last byte picks it.
        psp_help_current = data[size - 1] % psp_help_size;
        psp_display_screen_help();
        loc_check_page(lines, psp_help_current);
    }
    fuzz_folder_leave();
    return 0;
}
