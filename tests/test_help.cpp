// The help viewer: reading the help file, scrolling and paging, the page drawn, the clock.
#include "cpulcd.h"
#include "fake_platform.h"
#include "psp_font.h"
#include "psp_menu.h"
#include "psp_menu_help.h"
#include "psp_sdl.h"
#include "sdl_joy.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

using test::then;
using test::times;

using test::PLL;
using test::PLL_60_MHZ;

// Runs the viewer on the scripted buttons; false when the script ran out inside it.
bool run_help(const std::vector<int> &codes)
{
    return test::run_screen(psp_help_menu, codes);
}

// The text of line n of a numbered help file.
std::string numbered(int n)
{
    char text[32];
    snprintf(text, sizeof(text), "line %03d of the help", n);
    return text;
}

// A help file of n numbered lines.
std::string numbered_file(int n)
{
    std::string text;
    for (int i = 0; i < n; i++) {
        text += numbered(i) + "\n";
    }
    return text;
}

// Checks one 53-character row of the page: the text padded or cut to 53 columns, its glyph
// pixels in the help colour on black cells (there is no board image here).
::testing::AssertionResult row_shows(const std::vector<uint16_t> &frame, int row, std::string text)
{
    text.resize(53, ' ');
    const uint16_t fg = (uint16_t)psp_sdl_rgb(80, 16, 80);
    for (size_t i = 0; i < text.size(); i++) {
        const uint8_t *glyph = &psp_font_6x10[(unsigned char)text[i] * 10];
        for (int y = 0; y < 10; y++) {
            for (int x = 0; x < 6; x++) {
                uint16_t want = (glyph[y] & (0x20 >> x)) ? fg : 0;
                int px = (int)i * 6 + x;
                int py = row * 10 + y;
                if (frame[py * 320 + px] != want) {
                    return ::testing::AssertionFailure()
                           << "row " << row << " is not \"" << text << "\": pixel (" << px << ", "
                           << py << ")";
                }
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// True when the rows from the given one down are all black.
bool blank_from(const std::vector<uint16_t> &frame, int row)
{
    return std::all_of(frame.begin() + row * 10 * 320, frame.end(),
                       [](uint16_t pixel) { return pixel == 0; });
}

class Help : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        test::start_game();
        fake::reset();
    }
    // The page shown while the script ran out inside the viewer.
    std::vector<uint16_t> page(const std::vector<int> &codes)
    {
        fake::keep_flips(true);
        EXPECT_FALSE(run_help(codes));
        std::vector<uint16_t> frame = fake::kept_flips().back();
        fake::keep_flips(false);
        return frame;
    }
    test::WorkDir dir;
};

// ---- Scrolling and paging ----

struct PagingCase {
    int lines;
    std::vector<int> codes;
    int top;
};

TEST_F(Help, ScrollsAndPagesWithinTheText)
{
    const PagingCase cases[] = {
        {30, {GP2X_UP}, 0},
        {30, {GP2X_LEFT}, 0},
        {30, {GP2X_RIGHT}, 24},
        {30, {GP2X_RIGHT, GP2X_RIGHT}, 24},
        {30, times(29, GP2X_DOWN), 29},
        {30, times(35, GP2X_DOWN), 29},
        {30, then(times(29, GP2X_DOWN), {GP2X_LEFT}), 5},
        {30, then(times(29, GP2X_DOWN), {GP2X_LEFT, GP2X_LEFT}), 0},
        {30, then(times(25, GP2X_DOWN), {GP2X_LEFT}), 1},
        {30, then(times(24, GP2X_DOWN), {GP2X_LEFT}), 0},
        {30, then(times(5, GP2X_DOWN), {GP2X_UP, GP2X_UP}), 3},
        {30, then(times(4, GP2X_DOWN), {GP2X_RIGHT}), 28},
        {30, then(times(5, GP2X_DOWN), {GP2X_RIGHT}), 5},
        {25, {GP2X_RIGHT}, 0},
        {25, times(30, GP2X_DOWN), 24},
        {26, {GP2X_RIGHT}, 24},
        {26, {GP2X_RIGHT, GP2X_RIGHT}, 24},
        {300, times(300, GP2X_DOWN), 255},
        {300, times(20, GP2X_RIGHT), 240},
        {1, {GP2X_DOWN, GP2X_RIGHT}, 0},
    };
    for (const PagingCase &c : cases) {
        psp_reset_help(); // read this case's file afresh
        dir.write("help.txt", numbered_file(c.lines));
        EXPECT_FALSE(run_help(c.codes));
        EXPECT_EQ(psp_help_size, std::min(c.lines, MAX_HELP_LINE));
        EXPECT_EQ(psp_help_current, c.top) << c.lines << " lines, " << c.codes.size() << " buttons";
    }
}

TEST_F(Help, PageShowsTheLinesFromTheTopLine)
{
    dir.write("help.txt", numbered_file(30));
    std::vector<uint16_t> first = page({});
    for (int row = 0; row < 24; row++) {
        EXPECT_TRUE(row_shows(first, row, numbered(row)));
    }
    std::vector<uint16_t> second = page({GP2X_RIGHT});
    for (int row = 0; row < 6; row++) {
        EXPECT_TRUE(row_shows(second, row, numbered(24 + row)));
    }
    EXPECT_TRUE(blank_from(second, 6)) << "only the board below the last line";
    std::vector<uint16_t> last = page(times(5, GP2X_DOWN));
    EXPECT_TRUE(row_shows(last, 0, numbered(29)));
    EXPECT_TRUE(blank_from(last, 1));
}

TEST_F(Help, ReopensWhereItWasLeft)
{
    dir.write("help.txt", numbered_file(60));
    EXPECT_TRUE(run_help({GP2X_RIGHT, GP2X_DOWN, GP2X_A}));
    dir.write("help.txt", numbered_file(3)); // read once: a changed file is not seen
    std::vector<uint16_t> frame = page({});
    EXPECT_EQ(psp_help_current, 25);
    EXPECT_TRUE(row_shows(frame, 0, numbered(25)));
}

struct LeaveCase {
    int button;
    bool leaves;
};

TEST_F(Help, OnlyTheFaceButtonsLeave)
{
    dir.write("help.txt", numbered_file(40));
    const LeaveCase cases[] = {
        {GP2X_A, true},       {GP2X_B, true},  {GP2X_X, true},  {GP2X_Y, true}, {GP2X_START, false},
        {GP2X_SELECT, false}, {GP2X_L, false}, {GP2X_R, false}, {1, false},     {18, false},
    };
    for (const LeaveCase &c : cases) {
        EXPECT_EQ(run_help({c.button}), c.leaves) << "button " << c.button;
        EXPECT_EQ(psp_help_current, 0) << "button " << c.button;
    }
}

// ---- Reading the file ----

TEST_F(Help, CrLfLinesShowNoStrayCharacter)
{
    dir.write("help.txt", "Sowing\r\n\r\nStores\r\n");
    std::vector<uint16_t> frame = page({});
    ASSERT_EQ(psp_help_size, 3);
    EXPECT_STREQ(psp_help[0], "Sowing");
    EXPECT_STREQ(psp_help[1], "");
    EXPECT_TRUE(row_shows(frame, 0, "Sowing"));
    EXPECT_TRUE(row_shows(frame, 1, ""));
    EXPECT_TRUE(row_shows(frame, 2, "Stores"));
}

TEST_F(Help, LongLinesAreCutIntoPiecesAndShownCut)
{
    const std::string long_line = std::string(300, 'a') + std::string(300, 'b');
    dir.write("help.txt", long_line + "\nlast\n");
    std::vector<uint16_t> frame = page({});
    ASSERT_EQ(psp_help_size, 3);
    EXPECT_EQ(std::string(psp_help[0]), long_line.substr(0, 511));
    EXPECT_EQ(std::string(psp_help[1]), long_line.substr(511));
    EXPECT_STREQ(psp_help[2], "last");
    EXPECT_TRUE(row_shows(frame, 0, long_line.substr(0, 53)));
    EXPECT_TRUE(row_shows(frame, 1, std::string(53, 'b')));
    EXPECT_TRUE(row_shows(frame, 2, "last"));
}

TEST_F(Help, KeepsTheFirst256Lines)
{
    dir.write("help.txt", numbered_file(300));
    EXPECT_FALSE(run_help({}));
    ASSERT_EQ(psp_help_size, 256);
    EXPECT_EQ(std::string(psp_help[255]), numbered(255));
}

TEST_F(Help, EmptyFileIsTriedAgainAtTheNextOpening)
{
    dir.write("help.txt", "");
    std::vector<uint16_t> frame = page({GP2X_DOWN, GP2X_RIGHT});
    EXPECT_EQ(psp_help_size, 0);
    EXPECT_EQ(psp_help_current, 0);
    EXPECT_TRUE(blank_from(frame, 0)) << "nothing but the board";

    dir.write("help.txt", numbered_file(40));
    EXPECT_TRUE(run_help({GP2X_DOWN, GP2X_X}));
    EXPECT_EQ(psp_help_size, 40);
    EXPECT_EQ(psp_help_current, 1);
}

TEST_F(Help, MissingFileShowsOneLineForTheWholeRun)
{
    std::vector<uint16_t> frame = page({GP2X_DOWN, GP2X_RIGHT});
    ASSERT_EQ(psp_help_size, 1);
    EXPECT_EQ(psp_help_current, 0);
    EXPECT_TRUE(row_shows(frame, 0, "no help file found !"));
    EXPECT_TRUE(blank_from(frame, 1));

    dir.write("help.txt", numbered_file(40));
    EXPECT_TRUE(run_help({GP2X_B}));
    EXPECT_EQ(psp_help_size, 1) << "not looked for again";
}

// Anything but a regular file is no help file: the viewer shows the missing-file line at once,
// where a FIFO would have waited for a writer, a folder given no line and a device its content.
TEST_F(Help, SomethingElseThanAFileCountsAsMissing)
{
    for (const test::NotAFileCase &c : test::NOT_A_FILE_CASES) {
        SCOPED_TRACE(c.name);
        test::WorkDir here;
        psp_reset_help();
        psp_help_current = 5;
        EXPECT_TRUE(test::read_through(c.kind, "help.txt", numbered_file(3), psp_initialize_help))
            << "the viewer waited for a writer";
        ASSERT_EQ(psp_help_size, 1);
        EXPECT_STREQ(psp_help[0], "no help file found !");
        EXPECT_EQ(psp_help_current, 0);
    }
}

// A symbolic link to a help file is followed, as before.
TEST_F(Help, LinkToAFileIsRead)
{
    dir.write("text", numbered_file(30));
    ASSERT_EQ(symlink("text", "help.txt"), 0);
    psp_reset_help();
    psp_initialize_help();
    ASSERT_EQ(psp_help_size, 30);
    EXPECT_EQ(psp_help[29], numbered(29));
}

TEST_F(Help, TextStandsOnTheBoardImage)
{
    dir.link_images();
    dir.write("help.txt", numbered_file(40));
    std::vector<uint16_t> frame = page({});
    ASSERT_NE(back3_surface, nullptr);
    auto board = [](int x, int y) { return (uint16_t)psp_sdl_get_back3_color(x, y); };
    const uint16_t fg = (uint16_t)psp_sdl_rgb(80, 16, 80);
    for (int row = 0; row < 24; row++) {
        std::string text = numbered(row);
        text.resize(53, ' ');
        EXPECT_TRUE(test::text_at(frame, 0, row * 10, text, fg, board));
    }
    // Right of the 53 columns nothing but the picture, which is not the menu background.
    psp_sdl_blit_background();
    ASSERT_NE(back2_surface, nullptr);
    int differ = 0;
    for (int y = 0; y < 240; y++) {
        for (int x = 318; x < 320; x++) {
            ASSERT_EQ(frame[y * 320 + x], board(x, y)) << "(" << x << ", " << y << ")";
        }
        for (int x = 0; x < 320; x++) {
            differ += psp_sdl_get_back2_color(x, y) != psp_sdl_get_back3_color(x, y);
        }
    }
    EXPECT_GT(differ, 320 * 240 / 2) << "the two images must tell apart";
}

// ---- Clock, and the way in from the menu ----

TEST_F(Help, RunsAt60MHzAndLeavesTheClockToTheMenu)
{
    dir.write("help.txt", numbered_file(40));
    set_speed_clock(250);
    EXPECT_FALSE(run_help({}));
    EXPECT_EQ(MEM_REG[PLL], PLL_60_MHZ);
    EXPECT_TRUE(run_help({GP2X_A}));
    EXPECT_EQ(MEM_REG[PLL], PLL_60_MHZ) << "leaving the viewer keeps the clock";
}

TEST_F(Help, MenuHelpItemOpensTheViewerAndComesBack)
{
    dir.write("help.txt", numbered_file(40));
    // "Help" is three down from "Back to game"; in the viewer one line down, then back.
    fake::buttons({GP2X_DOWN, GP2X_DOWN, GP2X_DOWN, GP2X_B, GP2X_DOWN, GP2X_A, GP2X_DOWN});
    EXPECT_THROW(psp_main_menu(), fake::ScriptEnded);
    EXPECT_EQ(psp_help_current, 1) << "the Down after B scrolled the help";
    EXPECT_EQ(cur_menu_id, MENU_GAME_MODE) << "the Down after A moved in the menu";
    EXPECT_EQ(MEM_REG[PLL], PLL_60_MHZ);
}

// ---- The help text of the game ----

// The lines of the game's own help text.
std::vector<std::string> game_help_lines(void)
{
    std::ifstream in(MANCALA_SOURCE_DIR "/help.txt", std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

TEST(HelpText, FitsTheViewer)
{
    const std::vector<std::string> lines = game_help_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_LE(lines.size(), (size_t)MAX_HELP_LINE) << "lines past the limit are never shown";
    for (size_t i = 0; i < lines.size(); i++) {
        EXPECT_LE(lines[i].size(), 53u) << "line " << i << " is cut on screen";
        EXPECT_TRUE(std::all_of(lines[i].begin(), lines[i].end(),
                                [](char c) { return c >= 32 && c < 127; }))
            << "line " << i << " holds a character the font shows oddly";
    }
}

TEST(HelpText, EveryPageOpensWithItsHeading)
{
    // Right turns 24 lines at a time from the top, so each page begins on a multiple of 24.
    const std::vector<std::string> lines = game_help_lines();
    const int pages = ((int)lines.size() + 23) / 24;
    for (int page = 0; page < pages; page++) {
        std::string heading = "Help " + std::to_string(page + 1) + "/" + std::to_string(pages);
        const std::string &top = lines[page * 24];
        EXPECT_EQ(top.size(), 53u) << "page " << page + 1;
        EXPECT_EQ(top.substr(top.size() - heading.size()), heading) << "page " << page + 1;
    }
}

} // namespace
