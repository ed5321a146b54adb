// The game screen: board image, frame, stone piles, cursor arrows and status lines, drawn from
// small fixture images of one colour each, and the loading of the artwork.
#include "psp_font.h"
#include "psp_global.h"
#include "psp_mancala.h"
#include "psp_sdl.h"

#include "fake_platform.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <png.h>

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

struct Rgb {
    int r, g, b;
};

// Fixture colours: steps of 8 (4 for green), so the 16-bit screen holds them exactly.
constexpr Rgb BOARD = {40, 120, 200};
constexpr Rgb BACKGROUND = {96, 40, 16};
constexpr Rgb DOWN_ARROW = {248, 248, 0};
constexpr Rgb UP_ARROW = {0, 248, 248};
constexpr Rgb FRAME = {248, 0, 248};

// The colour of stone sprite n: all eleven differ from each other and from the rest.
Rgb stone_rgb(int n)
{
    return {8 * (3 * n + 1), 8 * (28 - 2 * n), 8 * ((5 * n + 2) % 32)};
}

// The screen's pixel value of a fixture colour.
int color(Rgb c)
{
    return psp_sdl_rgb(c.r, c.g, c.b);
}

// The screen's pixel value of stone sprite n.
int stone(int n)
{
    return color(stone_rgb(n));
}

// Writes a PNG of one colour; with alpha, the top-left pixel is fully transparent.
void write_png(const std::string &path, int w, int h, Rgb c, bool alpha)
{
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, w, h, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    int channels = alpha ? 4 : 3;
    std::vector<png_byte> row(w * channels);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            png_byte *p = &row[x * channels];
            p[0] = (png_byte)c.r;
            p[1] = (png_byte)c.g;
            p[2] = (png_byte)c.b;
            if (alpha) {
                p[3] = x == 0 && y == 0 ? 0 : 255;
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    fclose(file);
}

// The file of stone sprite n, relative to the working folder.
std::string stone_file(int n)
{
    char name[64];
    snprintf(name, sizeof(name), "images/stone%02d-50x50.png", n);
    return name;
}

// A working folder with fixture artwork, the screen open and the record at its defaults.
class BoardScreen : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_EQ(mkdir("images", 0755), 0);
        write_png("images/board.jpg", 320, 240, BOARD, false);
        write_png("images/background.jpg", 320, 240, BACKGROUND, false);
        // The empty pit is opaque; every count sprite lets the pit show at its corner.
        for (int n = 0; n <= 10; n++) {
            write_png(stone_file(n), 50, 50, stone_rgb(n), n != 0);
        }
        write_png("images/down-12x12.png", 12, 12, DOWN_ARROW, false);
        write_png("images/up-12x12.png", 12, 12, UP_ARROW, false);
        test::start_game();
        for (int &pit : MANCALA.pits) {
            pit = 0;
        }
        MANCALA.frame_color = color(FRAME);
    }

    // Pixels of the screen that hold the colour.
    int count_of(int c)
    {
        int count = 0;
        for (int y = 0; y < 240; y++) {
            for (int x = 0; x < 320; x++) {
                count += fake::pixel(x, y) == c;
            }
        }
        return count;
    }

    test::WorkDir dir;
};

// ---- stone piles ----

// What a pixel of a pile must show: a stone sprite, or the board around the pile.
constexpr int ON_BOARD = -1;

struct Spot {
    int dx, dy; // from the pile's corner
    int sprite; // sprite number, or ON_BOARD
};

struct PileCase {
    int stones;
    std::vector<Spot> spots;
};

TEST_F(BoardScreen, PilesOfMoreThanTenStonesAreStaircasesOfTenStoneSprites)
{
    const PileCase cases[] = {
        {0, {{0, 0, 0}, {25, 25, 0}, {49, 49, 0}, {50, 50, ON_BOARD}, {50, 0, ON_BOARD}}},
        {10, {{0, 0, 0}, {1, 1, 10}, {49, 49, 10}, {50, 50, ON_BOARD}, {0, 50, ON_BOARD}}},
        {11,
         {{0, 0, 0},
          {1, 0, 10},
          {1, 1, 10},
          {2, 2, 1},
          {50, 50, 1},
          {51, 51, ON_BOARD},
          {50, 0, ON_BOARD},
          {0, 49, 10},
          {0, 50, ON_BOARD}}},
        {20,
         {{0, 0, 0},
          {1, 1, 10},
          {2, 2, 10},
          {50, 50, 10},
          {51, 51, ON_BOARD},
          {50, 0, ON_BOARD},
          {0, 49, 10}}},
        {25,
         {{0, 0, 0},
          {1, 1, 10},
          {2, 2, 10},
          {3, 3, 5},
          {51, 51, 5},
          {52, 52, ON_BOARD},
          {1, 50, 10},
          {0, 49, 10},
          {51, 1, ON_BOARD}}},
    };
    const int x = 120;
    const int y = 90;
    for (const PileCase &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.stones << " stones");
        psp_sdl_blit_board();
        psp_sdl_blit_stone_xy(x, y, 0);
        psp_sdl_blit_stone_xy(x, y, c.stones);
        for (const Spot &s : c.spots) {
            int expected = s.sprite == ON_BOARD ? color(BOARD) : stone(s.sprite);
            EXPECT_EQ(fake::pixel(x + s.dx, y + s.dy), expected)
                << "at +" << s.dx << ", +" << s.dy << ": sprite " << s.sprite;
        }
    }
}

// ---- the board ----

TEST_F(BoardScreen, EachPitIsDrawnInItsCell)
{
    const struct {
        int pit, x, y;
    } cases[] = {{11, 10, 56}, {6, 260, 56},  {8, 160, 56},
                 {0, 10, 106}, {5, 260, 106}, {2, 110, 106}};
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "pit " << c.pit);
        for (int &pit : MANCALA.pits) {
            pit = 0;
        }
        MANCALA.pits[c.pit] = 3;
        psp_mancala_refresh_screen();
        EXPECT_EQ(fake::pixel(c.x + 1, c.y + 1), stone(3));
        EXPECT_EQ(fake::pixel(c.x + 49, c.y + 49), stone(3));
        // One sprite of three stones only; at the left edge the frame's line covers a column.
        int shown = c.x == 10 ? 49 * 50 : 50 * 50 - 1;
        EXPECT_EQ(count_of(stone(3)), shown);
    }
}

TEST_F(BoardScreen, FrameSurroundsThePitsUnderTheArrowsAndItsLeftLineIsDrawnLast)
{
    MANCALA.cursor[0] = 3;
    MANCALA.cursor[1] = 3;
    psp_mancala_refresh_screen();
    int frame = color(FRAME);
    // The arrows of column 3 (columns 169 to 180) lie over the top and bottom lines.
    for (int x = 10; x <= 309; x++) {
        bool under_arrow = x >= 169 && x <= 180;
        EXPECT_EQ(fake::pixel(x, 55), under_arrow ? color(DOWN_ARROW) : frame) << "top at " << x;
        EXPECT_EQ(fake::pixel(x, 156), under_arrow ? color(UP_ARROW) : frame) << "bottom at " << x;
    }
    for (int y = 55; y <= 155; y++) {
        EXPECT_EQ(fake::pixel(10, y), frame) << "left at " << y;
        EXPECT_EQ(fake::pixel(310, y), frame) << "right at " << y;
    }
    EXPECT_EQ(fake::pixel(310, 156), color(BOARD)) << "the corner no run reaches";
    EXPECT_EQ(fake::pixel(11, 56), stone(0)) << "the sprites stand inside the frame";
    // Two rows of 300 and two columns of 101, which share the top-left corner.
    EXPECT_EQ(count_of(frame), 2 * 300 + 2 * 101 - 1 - 2 * 12);
}

TEST_F(BoardScreen, ArrowsHangAboveNorthsRowAndStandBelowSouths)
{
    const struct {
        int south, north;
        int down_x, down_y, up_x, up_y;
    } cases[] = {{0, 0, 19, 44, 19, 156}, {5, 0, 19, 44, 269, 156}, {2, 5, 269, 44, 119, 156}};
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "cursors " << c.south << ", " << c.north);
        MANCALA.cursor[0] = c.south;
        MANCALA.cursor[1] = c.north;
        psp_mancala_refresh_screen();
        // The whole 12x12 sprite, drawn over the frame where they meet.
        EXPECT_EQ(count_of(color(DOWN_ARROW)), 144);
        EXPECT_EQ(count_of(color(UP_ARROW)), 144);
        EXPECT_EQ(fake::pixel(c.down_x, c.down_y), color(DOWN_ARROW));
        EXPECT_EQ(fake::pixel(c.down_x + 11, c.down_y + 11), color(DOWN_ARROW));
        EXPECT_EQ(fake::pixel(c.up_x, c.up_y), color(UP_ARROW));
        EXPECT_EQ(fake::pixel(c.up_x + 11, c.up_y + 11), color(UP_ARROW));
    }
}

TEST_F(BoardScreen, AnArrowOfNoKnownDirectionIsABlackSquare)
{
    psp_sdl_blit_board();
    psp_sdl_blit_arrow_xy(100, 100, 2);
    EXPECT_EQ(count_of(0), 13 * 13);
    EXPECT_EQ(fake::pixel(94, 100), 0);
    EXPECT_EQ(fake::pixel(106, 112), 0);
}

TEST_F(BoardScreen, RefreshRedrawsTheWholeScreen)
{
    MANCALA.pits[4] = 17;
    MANCALA.score[1] = 9;
    psp_sdl_clear_screen(psp_sdl_rgb(255, 0, 0));
    psp_sdl_print(0, 0, "leftover", 0xFFFF);
    psp_mancala_refresh_screen();
    std::vector<uint16_t> first(320 * 240);
    for (int i = 0; i < 320 * 240; i++) {
        first[i] = fake::pixel(i % 320, i / 320);
    }
    psp_sdl_clear_screen(psp_sdl_rgb(0, 0, 255));
    psp_mancala_refresh_screen();
    int differing = 0;
    for (int i = 0; i < 320 * 240; i++) {
        differing += first[i] != fake::pixel(i % 320, i / 320);
    }
    EXPECT_EQ(differing, 0);
}

// ---- status lines ----

struct StatusCase {
    const char *name;
    int game_mode, game_over, side_to_move, computer_side, south_score, north_score;
    const char *mode_line;
    const char *state_line; // null when the line stays empty
    Rgb state_color;
    const char *side_line;
    Rgb side_color;
    const char *score_line;
};

constexpr Rgb RED_BROWN = {112, 32, 10};
constexpr Rgb PURPLE = {160, 32, 112};
constexpr Rgb BLACK = {0, 0, 0};
constexpr Rgb WHITE = {255, 255, 255};

const StatusCase STATUS_CASES[] = {
    {"human to move against the computer",
     0,
     0,
     0,
     1,
     7,
     12,
     "Human vs GP2X",
     nullptr,
     {},
     "South to play",
     WHITE,
     "North 12 South 07"},
    {"computer to move against a human", 0, 0, 1, 1, 0, 0, "Human vs GP2X", "GP2X Thinking", PURPLE,
     "North to play", BLACK, "North 00 South 00"},
    {"two humans",
     1,
     0,
     1,
     0,
     3,
     100,
     "Human vs Human",
     nullptr,
     {},
     "North to play",
     BLACK,
     "North 100 South 03"},
    {"computer against computer", 2, 0, 0, 0, 24, 24, "GP2X vs GP2X", "GP2X Thinking", PURPLE,
     "South to play", WHITE, "North 24 South 24"},
    {"settled game", 2, 1, 1, 0, 30, 18, "GP2X vs GP2X", "GAME OVER !", RED_BROWN, "North to play",
     BLACK, "North 18 South 30"},
    {"resigned game", 0, 2, 0, 0, 5, 6, "Human vs GP2X", "GAME OVER !", RED_BROWN, "South to play",
     WHITE, "North 06 South 05"},
    {"an unknown mode",
     7,
     0,
     0,
     0,
     1,
     2,
     "GP2X vs GP2X",
     nullptr,
     {},
     "South to play",
     WHITE,
     "North 02 South 01"},
};

// The band of rows y..y+9 must show the board with the text's glyphs from x 10, nothing more.
void expect_line(int y, const char *text, int text_color)
{
    std::vector<uint16_t> expected(320 * 10, (uint16_t)color(BOARD));
    for (int i = 0; text != nullptr && text[i] != '\0'; i++) {
        for (int r = 0; r < 10; r++) {
            for (int k = 0; k < 6; k++) {
                if (psp_font_6x10[(unsigned char)text[i] * 10 + r] & (0x20 >> k)) {
                    expected[r * 320 + 10 + 6 * i + k] = (uint16_t)text_color;
                }
            }
        }
    }
    int differing = 0;
    for (int r = 0; r < 10; r++) {
        for (int x = 0; x < 320; x++) {
            if (fake::pixel(x, y + r) != expected[r * 320 + x] && differing++ < 3) {
                ADD_FAILURE() << "line at " << y << " '" << (text ? text : "") << "': pixel (" << x
                              << ", " << y + r << ")";
            }
        }
    }
}

TEST_F(BoardScreen, StatusLinesTellModeStateTurnAndScore)
{
    for (const StatusCase &c : STATUS_CASES) {
        SCOPED_TRACE(c.name);
        MANCALA.game_mode = c.game_mode;
        MANCALA.game_over = c.game_over;
        MANCALA.side_to_move = c.side_to_move;
        MANCALA.computer_side = c.computer_side;
        MANCALA.score[0] = c.south_score;
        MANCALA.score[1] = c.north_score;
        psp_mancala_refresh_screen();
        expect_line(10, c.mode_line, color(RED_BROWN));
        expect_line(20, c.state_line, color(c.state_color));
        expect_line(30, c.side_line, color(c.side_color));
        expect_line(180, c.score_line, color(BLACK));
    }
}

// ---- loading the artwork ----

// A full-screen image copy and the file it loads.
struct FullImage {
    const char *name;
    void (*blit)(void);
    const char *file;
    Rgb rgb;
};

const FullImage FULL_IMAGES[] = {
    {"board", psp_sdl_blit_board, "images/board.jpg", BOARD},
    {"menu background", psp_sdl_blit_background, "images/background.jpg", BACKGROUND},
};

TEST_F(BoardScreen, FullScreenImagesCoverTheScreen)
{
    for (const FullImage &image : FULL_IMAGES) {
        SCOPED_TRACE(image.name);
        psp_sdl_clear_screen(0);
        image.blit();
        EXPECT_EQ(count_of(color(image.rgb)), 320 * 240);
    }
}

TEST_F(BoardScreen, AMissingFullScreenImageGivesBlackAndIsNotLookedForAgain)
{
    for (const FullImage &image : FULL_IMAGES) {
        SCOPED_TRACE(image.name);
        ASSERT_EQ(unlink(image.file), 0);
        psp_sdl_clear_screen(0xFFFF);
        image.blit();
        EXPECT_EQ(count_of(0), 320 * 240);
        write_png(image.file, 320, 240, image.rgb, false);
        image.blit();
        EXPECT_EQ(count_of(0), 320 * 240) << "the file came back, but is not loaded again";
    }
}

TEST_F(BoardScreen, SpritesAreLoadedOnceAndKept)
{
    psp_mancala_refresh_screen();
    for (int n = 0; n <= 10; n++) {
        ASSERT_EQ(unlink(stone_file(n).c_str()), 0);
    }
    ASSERT_EQ(unlink("images/up-12x12.png"), 0);
    MANCALA.pits[0] = 10;
    psp_mancala_refresh_screen();
    EXPECT_EQ(fake::pixel(11, 107), stone(10));
    EXPECT_EQ(count_of(color(UP_ARROW)), 144);
    EXPECT_EQ(fake::launcher_calls(), 0);
}

// Sprite files taken away before the first game screen, and the message that must follow.
struct MissingSprite {
    const char *name;
    std::vector<int> stones; // stone sprite numbers taken away
    std::vector<const char *> arrows;
    const char *message;
};

const MissingSprite MISSING_SPRITES[] = {
    {"AllStones",
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
     {},
     "unable to load ./images/stone00-50x50.png\n"},
    {"StoneSeven", {7}, {}, "unable to load ./images/stone07-50x50.png\n"},
    {"StoneTen", {10}, {}, "unable to load ./images/stone10-50x50.png\n"},
    {"DownArrow", {}, {"images/down-12x12.png"}, "unable to load up/down arrows png\n"},
    {"UpArrow", {}, {"images/up-12x12.png"}, "unable to load up/down arrows png\n"},
};

// Names a missing-sprite case in test output.
void PrintTo(const MissingSprite &missing, std::ostream *out)
{
    *out << missing.name;
}

// The loaders run once per process, so each missing file is a test case of its own.
class MissingSpriteTest : public BoardScreen, public ::testing::WithParamInterface<MissingSprite>
{
};

TEST_P(MissingSpriteTest, EndsTheGameWithItsMessage)
{
    for (int n : GetParam().stones) {
        ASSERT_EQ(unlink(stone_file(n).c_str()), 0);
    }
    for (const char *file : GetParam().arrows) {
        ASSERT_EQ(unlink(file), 0);
    }
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(psp_mancala_refresh_screen(), fake::LauncherReached);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), GetParam().message);
    EXPECT_EQ(fake::launcher_calls(), 1);
    EXPECT_EQ(fake::exit_status(), 1) << "the game ends as a failure";
}

INSTANTIATE_TEST_SUITE_P(BoardScreen, MissingSpriteTest, ::testing::ValuesIn(MISSING_SPRITES),
                         [](const ::testing::TestParamInfo<MissingSprite> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
