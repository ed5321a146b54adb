// The pits' counts on R: digits read back from the screen over every pile, hidden again exactly,
// and kept shown through a new game.
#include "fake_platform.h"
#include "psp_font.h"
#include "psp_global.h"
#include "psp_mancala.h"
#include "psp_sdl.h"
#include "sdl_joy.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <vector>

namespace
{

constexpr int PIT_SIZE = 50;
constexpr int BOARD_X = 10;
constexpr int BOARD_Y = 56;
constexpr int GLYPH_WIDTH = 6;
constexpr int DIGIT_ROWS = 9; // a digit and the blank rows above and below it
constexpr int SCREEN_WIDTH = 320;

// Runs the game loop with the buttons on the game screen (the loop opens with the menu).
void play(const std::vector<int> &buttons)
{
    fake::buttons(test::then({GP2X_X}, buttons));
    try {
        psp_mancala_main_loop();
    } catch (const fake::ScriptEnded &) {
    }
}

std::vector<uint16_t> screen_now(void)
{
    const uint16_t *pixels = (const uint16_t *)fake::screen()->pixels;
    return std::vector<uint16_t>(pixels, pixels + SCREEN_WIDTH * 240);
}

// The digit whose glyph the pixels of colour ink at (x, y) draw, or -1 when none does.
int digit_at(int x, int y, uint16_t ink)
{
    for (int digit = 0; digit <= 9; digit++) {
        const uint8_t *glyph = psp_font_6x10 + ('0' + digit) * 10;
        bool same = true;
        for (int row = 0; row < DIGIT_ROWS && same; row++) {
            for (int column = 0; column < GLYPH_WIDTH && same; column++) {
                bool set = (glyph[row] >> (GLYPH_WIDTH - 1 - column)) & 1;
                same = set == (fake::pixel(x + column, y + row) == ink);
            }
        }
        if (same) {
            return digit;
        }
    }
    return -1;
}

// The number written in the top-left corner of the cell at (x, y), -1 when there is none; the
// glyphs' other pixels must all be the plaque's one dark colour.
int count_in_cell(int x, int y)
{
    const uint16_t ink = (uint16_t)psp_sdl_rgb(255, 255, 255);
    const uint16_t plaque = fake::pixel(x + 1, y + 1);
    int number = -1;
    for (int k = 0; k < 3; k++) {
        int left = x + 2 + k * GLYPH_WIDTH;
        int digit = digit_at(left, y + 1, ink);
        if (digit < 0) {
            break;
        }
        EXPECT_LT(plaque & 0xF800, 0x4000) << "a dark plaque";
        for (int row = 0; row < DIGIT_ROWS; row++) {
            for (int column = 0; column < GLYPH_WIDTH; column++) {
                uint16_t p = fake::pixel(left + column, y + 1 + row);
                EXPECT_TRUE(p == ink || p == plaque) << "digit " << k << " of the cell at " << x;
            }
        }
        number = (number < 0 ? 0 : number * 10) + digit;
    }
    return number;
}

// The count shown in the cell of pit, -1 when none.
int count_of_pit(int pit)
{
    int column = pit < 6 ? pit : 11 - pit;
    int y = pit < 6 ? BOARD_Y + PIT_SIZE : BOARD_Y;
    return count_in_cell(BOARD_X + PIT_SIZE * column, y);
}

class Counts : public test::StartedGame
{
  protected:
    Counts() : StartedGame(test::TWO_HUMANS) {}
};

// Every pile size the sprites draw differently, and the largest a pit holds here.
constexpr int PILES[12] = {0, 1, 9, 10, 11, 12, 48, 5, 20, 2, 30, 7};

TEST_F(Counts, RShowsEachPitsCountOverItsPileAndHidesItExactly)
{
    for (int pit = 0; pit < 12; pit++) {
        MANCALA.pits[pit] = PILES[pit];
    }
    play({});
    const std::vector<uint16_t> hidden = screen_now();
    for (int pit = 0; pit < 12; pit++) {
        EXPECT_EQ(count_of_pit(pit), -1) << "nothing written at the start, pit " << pit;
    }

    play({GP2X_R});
    for (int pit = 0; pit < 12; pit++) {
        EXPECT_EQ(count_of_pit(pit), PILES[pit]) << "pit " << pit;
    }

    play({GP2X_R});
    EXPECT_TRUE(screen_now() == hidden) << "hidden, the screen is exactly as without counts";
}

TEST_F(Counts, StayShownThroughANewGameAndFollowTheMoves)
{
    play({GP2X_R});
    // L in the menu: a new game; the cursor's moves redraw the game screen.
    fake::buttons({GP2X_L, GP2X_RIGHT, GP2X_LEFT});
    try {
        psp_mancala_main_loop();
    } catch (const fake::ScriptEnded &) {
    }
    for (int pit = 0; pit < 12; pit++) {
        EXPECT_EQ(count_of_pit(pit), 4) << "pit " << pit;
    }
    play({GP2X_B}); // South sows pit 0 into pits 1 to 4
    EXPECT_EQ(count_of_pit(0), 0);
    EXPECT_EQ(count_of_pit(4), 5);
    EXPECT_EQ(count_of_pit(5), 4);
}

} // namespace
