// The computer in the real game loop: when it moves, how many times, and a game played out.
#include "fake_platform.h"
#include "psp_global.h"
#include "psp_mancala.h"
#include "sdl_joy.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace
{

constexpr unsigned int THINK_US = 1500000;

// The computer's moves so far: each one begins with its pause.
int computer_moves(void)
{
    return fake::sleeps_of(THINK_US);
}

// Runs the game loop until the script has run out. X first: it leaves the main menu as it is.
void run_loop(std::vector<int> buttons)
{
    buttons.insert(buttons.begin(), GP2X_X);
    fake::buttons(buttons);
    try {
        psp_mancala_main_loop();
    } catch (const fake::ScriptEnded &) {
    }
}

// A game started from a settings file, before the loop's first pass.
class ComputerPlay : public ::testing::Test
{
  protected:
    void start(const std::string &settings)
    {
        dir.link_images();
        dir.write("mancala.cfg", settings);
        test::start_game();
        fake::reset();
        srand(1);
    }

    static void set_pits(const std::vector<int> &pits)
    {
        for (int pit = 0; pit < 12; pit++) {
            MANCALA.pits[pit] = pits[pit];
        }
    }

    test::WorkDir dir;
};

TEST_F(ComputerPlay, AgainstAHumanTheComputerRepliesAtOnceAndThenWaits)
{
    start("mancala_game_mode=0\n");
    ASSERT_EQ(MANCALA.computer_side, 1);
    run_loop({GP2X_B});
    EXPECT_EQ(MANCALA.pits[0], 0) << "the human played the pit under the cursor";
    EXPECT_EQ(computer_moves(), 1) << "the reply came without a button";
    EXPECT_EQ(MANCALA.side_to_move, 0) << "the human is to move again";
    EXPECT_EQ(MANCALA.computer_side, 1) << "against a human the computer keeps its side";
}

struct ExtraTurnCase {
    std::vector<int> buttons;
    int moves;
    int side_to_move;
};

TEST_F(ComputerPlay, AfterAnExtraTurnTheComputerWaitsForAButton)
{
    // Mancala: the human's stone goes from pit 0 to pit 1; North's best is its stone in pit 11,
    // which goes into its store and leaves North to move again.
    const ExtraTurnCase cases[] = {
        {{GP2X_B}, 1, 1},
        {{GP2X_B, GP2X_A}, 2, 0},
    };
    start("mancala_game_mode=0\nmancala_game_rules=1\nmancala_level=1\n");
    for (const ExtraTurnCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.buttons.size()) + " buttons");
        psp_mancala_new_game();
        set_pits({1, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 1});
        fake::reset();
        run_loop(c.buttons);
        EXPECT_EQ(MANCALA.score[1], 1);
        EXPECT_EQ(MANCALA.pits[11], 0);
        EXPECT_EQ(computer_moves(), c.moves);
        EXPECT_EQ(MANCALA.side_to_move, c.side_to_move);
    }
}

struct BothSidesCase {
    const char *what;
    std::vector<int> buttons;
    int moves;         // by the computer
    int side_to_move;  // after all moves, Awari passing the turn every time
    int computer_side; // from 1 after the new game, turned over after every computer move
};

TEST_F(ComputerPlay, PlayingBothSidesTheComputerMovesOncePerButton)
{
    const BothSidesCase cases[] = {
        {"no button after the menu", {}, 1, 1, 0},
        {"A", {GP2X_A}, 2, 0, 1},
        {"A four times", {GP2X_A, GP2X_A, GP2X_A, GP2X_A}, 5, 1, 0},
        {"Y, up and down", {GP2X_Y, GP2X_UP, GP2X_DOWN}, 4, 0, 1},
        {"B: a move from the cursor, then the computer's", {GP2X_B}, 2, 1, 1},
    };
    start("mancala_game_mode=2\nmancala_game_rules=0\nmancala_level=2\n");
    for (const BothSidesCase &c : cases) {
        SCOPED_TRACE(c.what);
        psp_mancala_new_game();
        fake::reset();
        run_loop(c.buttons);
        EXPECT_EQ(computer_moves(), c.moves);
        EXPECT_EQ(MANCALA.side_to_move, c.side_to_move);
        EXPECT_EQ(MANCALA.computer_side, c.computer_side);
        EXPECT_EQ(MANCALA.game_over, 0);
    }
}

TEST_F(ComputerPlay, PlayingBothSidesAnyOtherSideBecomesSouth)
{
    start("mancala_game_mode=2\nmancala_game_rules=0\nmancala_level=1\n");
    for (int side : {7, -1, 0}) {
        SCOPED_TRACE(side);
        psp_mancala_new_game();
        MANCALA.computer_side = side;
        fake::reset();
        run_loop({});
        ASSERT_EQ(computer_moves(), 1);
        EXPECT_EQ(MANCALA.computer_side, side == 0 ? 1 : 0);
    }
}

class ComputerPlaysAGame : public ComputerPlay, public ::testing::WithParamInterface<int>
{
};

TEST_P(ComputerPlaysAGame, PressingAPlaysTheGameOut)
{
    start("mancala_game_mode=2\nmancala_level=3\nmancala_game_rules=" + std::to_string(GetParam()) +
          "\n");
    run_loop(std::vector<int>(400, GP2X_A));
    EXPECT_EQ(MANCALA.game_over, 1);
    EXPECT_EQ(MANCALA.score[0] + MANCALA.score[1], 48) << "every stone settled once";
    EXPECT_GT(computer_moves(), 10);
}

INSTANTIATE_TEST_SUITE_P(BothRuleSets, ComputerPlaysAGame, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(info.param == 0 ? "Awari" : "Mancala");
                         });

} // namespace
