// The computer's turn: the pause, the search's hole turned into a column, the pit played, and
// the next columns tried when the game refuses the chosen pit.
#include "fake_platform.h"
#include "psp_global.h"
#include "psp_mancala.h"
#include "psp_play.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <stdlib.h>
#include <string.h>

namespace
{

constexpr unsigned int THINK_US = 1500000;

using test::AWARI;
using test::MANCALA_RULES;
using test::NORTH;
using test::Pits;
using test::SOUTH;

// A started game with nothing counted yet.
class ComputerTurn : public test::StartedGame
{
  protected:
    // Puts a position on the board for the side to move, searched to level.
    static void set_position(int rules, int side, int level, const Pits &pits)
    {
        test::set_board(rules, side, pits, {0, 0});
        MANCALA.level = level;
        MANCALA.game_over = 0;
        MANCALA.cursor[0] = 2;
        MANCALA.cursor[1] = 2;
    }
};

struct OverCase {
    const char *what;
    int game_over;
    Pits pits;
};

TEST_F(ComputerTurn, AFinishedGameGetsNoPauseAndNoMove)
{
    const OverCase cases[] = {
        {"settled", 1, {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}},
        {"resigned", 2, {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}},
        {"South cannot reach North's empty row", 0, {1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"South's row is empty", 0, {0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0}},
    };
    for (const OverCase &c : cases) {
        SCOPED_TRACE(c.what);
        set_position(AWARI, SOUTH, 3, c.pits);
        MANCALA.game_over = c.game_over;
        fake::reset();
        const MANCALA_t before = MANCALA;
        EXPECT_EQ(psp_play_computer_move(), 0);
        EXPECT_EQ(fake::sleeps_of(THINK_US), 0);
        EXPECT_EQ(fake::flips(), 0);
        EXPECT_EQ(memcmp(&before, &MANCALA, sizeof(MANCALA)), 0) << "the record changed";
    }
}

struct ChoiceCase {
    const char *what;
    int rules;
    int side;
    int level;
    //   0  1  2  3  4  5 |  6  7  8  9 10 11
    Pits pits;
    int column;
    int pit;
};

TEST_F(ComputerTurn, TheChosenHoleIsPlayedFromItsOwnColumn)
{
    const ChoiceCase cases[] = {
        {"South, hole 0: the stone into the store",
         MANCALA_RULES,
         SOUTH,
         1,
         {1, 0, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0},
         5,
         5},
        {"South, hole 5: a capture of four",
         MANCALA_RULES,
         SOUTH,
         1,
         {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0},
         0,
         0},
        {"North, hole 0: the stone into the store",
         MANCALA_RULES,
         NORTH,
         1,
         {0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1},
         0,
         11},
        {"North, hole 5: a capture of four",
         MANCALA_RULES,
         NORTH,
         1,
         {0, 0, 2, 0, 3, 0, 1, 0, 0, 0, 0, 2},
         5,
         6},
        {"Awari, level 1 takes two stones",
         AWARI,
         SOUTH,
         1,
         {2, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1},
         5,
         5},
        {"Awari, level 2 sees them taken back",
         AWARI,
         SOUTH,
         2,
         {2, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1},
         0,
         0},
    };
    for (const ChoiceCase &c : cases) {
        SCOPED_TRACE(c.what);
        set_position(c.rules, c.side, c.level, c.pits);
        EXPECT_EQ(psp_ai_get_best_move(), c.column);
        EXPECT_EQ(MANCALA.cursor[c.side], 2) << "choosing alone moves no cursor";
        fake::reset();
        EXPECT_EQ(psp_play_computer_move(), 1);
        EXPECT_EQ(fake::sleeps_of(THINK_US), 1);
        EXPECT_EQ(MANCALA.cursor[c.side], c.column);
        EXPECT_EQ(MANCALA.pits[c.pit], 0) << "the chosen pit was sown";
        for (int pit = 0; pit < 12; pit++) {
            if (pit != c.pit && c.pits[pit] != 0 && (pit < 6) == (c.side == SOUTH)) {
                EXPECT_GE(MANCALA.pits[pit], c.pits[pit]) << "pit " << pit << " was not sown";
            }
        }
    }
}

struct RefusedCase {
    const char *what;
    int side;
    Pits pits;
    int chosen;  // the column the search prefers, refused by the game
    int played;  // the next legal column to the right
    int pit;     // its pit
    int landing; // the pit that receives its last stone
};

TEST_F(ComputerTurn, ARefusedPitGivesWayToTheNextLegalColumnToTheRight)
{
    // The search keeps its stones at home when the opponent's row is empty, but the game
    // asks for a move that feeds that row.
    const RefusedCase cases[] = {
        {"South, columns 1 to 4 empty", SOUTH, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, 0, 5, 5, 6},
        {"South, legal both ways", SOUTH, {6, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0}, 2, 4, 4, 6},
        {"South, round past column 5", SOUTH, {0, 5, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, 4, 1, 1, 6},
        {"North, round past column 5", NORTH, {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1}, 4, 0, 11, 0},
    };
    for (const RefusedCase &c : cases) {
        SCOPED_TRACE(c.what);
        set_position(AWARI, c.side, 1, c.pits);
        ASSERT_EQ(psp_ai_get_best_move(), c.chosen);
        fake::reset();
        EXPECT_EQ(psp_play_computer_move(), 1);
        EXPECT_EQ(fake::sleeps_of(THINK_US), 1);
        EXPECT_EQ(MANCALA.cursor[c.side], c.played) << "the cursor stays on the pit played";
        EXPECT_EQ(MANCALA.pits[c.pit], 0);
        EXPECT_EQ(MANCALA.pits[c.landing], 1);
        EXPECT_EQ(MANCALA.side_to_move, 1 - c.side);
    }
}

TEST_F(ComputerTurn, TheScoresDoNotChangeTheChoice)
{
    // Mancala, South: column 1 takes North's six stones and its own; stores of 250 would wrap
    // round such a gain if the search counted them.
    const Pits pits = {0, 1, 0, 0, 2, 1, 1, 0, 0, 6, 0, 1};
    const std::array<int, 2> scores[] = {{250, 0}, {0, 250}, {30, 17}, {255, 255}};
    for (int level = 1; level <= 4; level++) {
        set_position(MANCALA_RULES, SOUTH, level, pits);
        srand(7);
        int without_scores = psp_ai_get_best_move();
        if (level == 1) {
            EXPECT_EQ(without_scores, 1);
        }
        for (const auto &score : scores) {
            SCOPED_TRACE("level " + std::to_string(level) + ", scores " + std::to_string(score[0]) +
                         "/" + std::to_string(score[1]));
            set_position(MANCALA_RULES, SOUTH, level, pits);
            MANCALA.score[0] = score[0];
            MANCALA.score[1] = score[1];
            srand(7);
            EXPECT_EQ(psp_ai_get_best_move(), without_scores);
        }
    }
}

TEST_F(ComputerTurn, AnExtraTurnLeavesTheComputerToMoveForAnotherSearch)
{
    // Mancala, mode 0, the computer plays South: its stone in pit 5 goes into its store.
    set_position(MANCALA_RULES, SOUTH, 2, {0, 0, 0, 4, 0, 1, 2, 2, 2, 2, 2, 2});
    MANCALA.game_mode = 0;
    MANCALA.computer_side = SOUTH;
    EXPECT_EQ(psp_play_computer_move(), 1);
    EXPECT_EQ(MANCALA.pits[5], 0);
    EXPECT_EQ(MANCALA.score[0], 1);
    EXPECT_EQ(MANCALA.side_to_move, SOUTH);
    EXPECT_EQ(psp_mancala_is_computer_move(), 1);
    EXPECT_EQ(psp_play_computer_move(), 1);
    EXPECT_EQ(MANCALA.pits[3], 0) << "the second search finds the only pit left";
    EXPECT_EQ(fake::sleeps_of(THINK_US), 2);
    EXPECT_EQ(MANCALA.side_to_move, NORTH);
}

} // namespace
