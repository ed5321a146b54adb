// The game state record: defaults, the first board, reset, whose turn, cursors, resignation.
#include "cpulcd.h"
#include "fake_platform.h"
#include "psp_global.h"
#include "psp_mancala.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace
{

TEST(Record, DefaultsWithoutSettingsFile)
{
    test::WorkDir dir;
    // Nothing is written to the settings file first, so the values checked below are the ones the
    // game falls back on by itself.
    test::start_game();
    EXPECT_EQ(MANCALA.game_mode, 0);
    EXPECT_EQ(MANCALA.game_rules, 0);
    EXPECT_EQ(MANCALA.level, 1);
    EXPECT_EQ(MANCALA.cpu_clock, 200);
    EXPECT_EQ(MANCALA.init_stones, 4);
    EXPECT_EQ(MANCALA.frame_color, 0);
    EXPECT_EQ(MANCALA.side_to_move, 0);
    EXPECT_EQ(MANCALA.computer_side, 1);
    for (int pit : MANCALA.pits) {
        EXPECT_EQ(pit, 4);
    }
    EXPECT_EQ(MEM_REG[test::PLL], test::PLL_200_MHZ) << "the clock runs at 200 MHz";
}

TEST(Record, FirstBoardUsesStonesFromFile)
{
    test::WorkDir dir;
    // The file has to be in place before start_game, since the stones and the clock are checked
    // right after it with no other call between. Both values differ from the defaults of 4 and
    // 200, so a file that was ignored would show.
    dir.write("mancala.cfg", "mancala_init_stones=6\npsp_cpu_clock=250\n");
    test::start_game();
    for (int pit : MANCALA.pits) {
        EXPECT_EQ(pit, 6);
    }
    // The expected word holds 93 from bit 8 up and 4 in the low byte: 93 * 256 + 4 = 23812, or
    // 0x5D04.
    EXPECT_EQ(MEM_REG[test::PLL], ((101 - 8) << 8) | 4) << "the clock runs at 250 MHz";
}

TEST(Record, ResetBeginsAGameAndKeepsSettings)
{
    // The settings get values unlike the defaults, so a reset that restored defaults instead of
    // keeping them would fail. The fields of the running game get values unlike those a new game
    // starts with.
    MANCALA.cpu_clock = 230;
    MANCALA.game_mode = 2;
    MANCALA.game_rules = 1;
    MANCALA.level = 7;
    MANCALA.init_stones = 5;
    MANCALA.screenshot_id = 6;
    MANCALA.screenshot_request = 1;
    MANCALA.frame_color = 0x1234;
    MANCALA.game_over = 1;
    MANCALA.computer_side = 0;
    MANCALA.side_to_move = 1;
    MANCALA.cursor[0] = 3;
    MANCALA.cursor[1] = 4;
    MANCALA.score[0] = 20;
    MANCALA.score[1] = 9;
    psp_mancala_board_dirty = 0;

    psp_mancala_new_game();
    // The copy is taken between the two resets, so the comparison also covers fields that have no
    // check of their own below.
    MANCALA_t once = MANCALA;
    psp_global_reset();

    EXPECT_EQ(memcmp(&once, &MANCALA, sizeof(MANCALA)), 0) << "two resets leave the same record";
    EXPECT_EQ(MANCALA.game_over, 0);
    EXPECT_EQ(MANCALA.computer_side, 1);
    EXPECT_EQ(MANCALA.side_to_move, 0);
    EXPECT_EQ(MANCALA.cursor[0], 0);
    EXPECT_EQ(MANCALA.cursor[1], 0);
    EXPECT_EQ(MANCALA.score[0], 0);
    EXPECT_EQ(MANCALA.score[1], 0);
    // Five stones come from init_stones as set above, not from the default of 4.
    for (int pit : MANCALA.pits) {
        EXPECT_EQ(pit, 5);
    }
    EXPECT_EQ(MANCALA.cpu_clock, 230);
    EXPECT_EQ(MANCALA.game_mode, 2);
    EXPECT_EQ(MANCALA.game_rules, 1);
    EXPECT_EQ(MANCALA.level, 7);
    EXPECT_EQ(MANCALA.screenshot_id, 6);
    EXPECT_EQ(MANCALA.screenshot_request, 1);
    EXPECT_EQ(MANCALA.frame_color, 0x1234);
    EXPECT_EQ(psp_mancala_board_dirty, 0) << "a new game leaves the redraw to the game loop";
}

TEST(Record, WhoseTurn)
{
    // A game that is over gives 0 in any mode. Otherwise mode 0 gives 1 only when side equals
    // computer, mode 1 gives 0 and mode 2 gives 1 for either side.
    struct {
        int mode, over, computer, side, expected;
    } cases[] = {
        {0, 0, 1, 0, 0}, {0, 0, 1, 1, 1}, {0, 0, 0, 0, 1}, {0, 1, 1, 1, 0},
        {0, 2, 1, 1, 0}, {1, 0, 1, 1, 0}, {1, 0, 0, 0, 0}, {2, 0, 1, 0, 1},
        {2, 0, 0, 1, 1}, {2, 1, 1, 1, 0}, {2, 2, 0, 0, 0},
    };
    for (const auto &c : cases) {
        MANCALA.game_mode = c.mode;
        MANCALA.game_over = c.over;
        MANCALA.computer_side = c.computer;
        MANCALA.side_to_move = c.side;
        EXPECT_EQ(psp_mancala_is_computer_move(), c.expected)
            << "mode " << c.mode << " over " << c.over << " computer " << c.computer << " side "
            << c.side;
    }
}

TEST(Record, CursorsWrapAndOnlyTheMoverMoves)
{
    // Left lowers the column and right raises it for both sides, modulo 6: from 0 left gives 5,
    // from 5 right gives 0.
    struct {
        int side, from;
        void (*move)(void);
        int to;
    } cases[] = {
        {0, 0, psp_mancala_mancala_left, 5},  {0, 5, psp_mancala_mancala_right, 0},
        {0, 2, psp_mancala_mancala_left, 1},  {0, 2, psp_mancala_mancala_right, 3},
        {1, 0, psp_mancala_mancala_left, 5},  {1, 5, psp_mancala_mancala_right, 0},
        {1, 4, psp_mancala_mancala_right, 5},
    };
    for (const auto &c : cases) {
        MANCALA.side_to_move = c.side;
        MANCALA.cursor[c.side] = c.from;
        // A step applied to the wrong side would turn this 2 into 1 or 3.
        MANCALA.cursor[1 - c.side] = 2;
        // Cleared for each case, so the 1 checked below comes from this step and not an earlier
        // one.
        psp_mancala_board_dirty = 0;
        c.move();
        EXPECT_EQ(MANCALA.cursor[c.side], c.to);
        EXPECT_EQ(MANCALA.cursor[1 - c.side], 2);
        EXPECT_EQ(psp_mancala_board_dirty, 1);
    }
}

TEST(Record, Resignation)
{
    // Only a running game, 0, becomes resigned, 2. A game already settled stays 1, and resigning
    // twice changes nothing.
    struct {
        int before, after;
    } cases[] = {{0, 2}, {1, 1}, {2, 2}};
    for (const auto &c : cases) {
        MANCALA.game_over = c.before;
        psp_mancala_resign_game();
        EXPECT_EQ(MANCALA.game_over, c.after);
    }
}

} // namespace
