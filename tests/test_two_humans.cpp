// Two humans play whole games through the game loop with the cursor buttons and B, under the
// Awari and the Mancala rules, until the game is over and settled.
#include "fake_platform.h"
#include "psp_global.h"
#include "psp_mancala.h"
#include "psp_play.h"
#include "sdl_joy.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <vector>

namespace
{

constexpr int MOVE_LIMIT = 500;

constexpr unsigned int STEP_US = 300000;

// One move of a player: the side, the screen column of its pit and the animation steps it took.
struct Turn {
    int side;
    int column;
    int steps;
};

// Plays the column whose move takes the most stones at once, the leftmost of equals; that
// column, or -1 when the game accepts no pit.
int play_greediest_pit(void)
{
    int side = MANCALA.side_to_move;
    int best = -1;
    int best_gain = -1;
    const MANCALA_t before = MANCALA;
    for (int column = 0; column < 6; column++) {
        MANCALA.cursor[side] = column;
        if (psp_play_player_move() && MANCALA.score[side] - before.score[side] > best_gain) {
            best = column;
            best_gain = MANCALA.score[side] - before.score[side];
        }
        MANCALA = before;
    }
    if (best >= 0) {
        MANCALA.cursor[side] = best;
        fake::reset();
        psp_play_player_move();
    }
    return best;
}

// How the players choose: each takes as many stones as one move can. Played out on the record
// until the game is over; the record then holds the settled end of that game.
std::vector<Turn> choose_whole_game(void)
{
    std::vector<Turn> turns;
    while (!psp_play_is_game_over() && (int)turns.size() < MOVE_LIMIT) {
        int side = MANCALA.side_to_move;
        int column = play_greediest_pit();
        if (column < 0) {
            ADD_FAILURE() << "the game goes on, yet every pit is refused";
            break;
        }
        turns.push_back({side, column, fake::sleeps_of(STEP_US)});
    }
    psp_play_compute_final_score();
    MANCALA.game_over = 1;
    return turns;
}

// The buttons that play the turns: Left or Right, the shorter way round, to bring the mover's
// cursor to its column, then B.
std::vector<int> buttons_for(const std::vector<Turn> &turns)
{
    std::vector<int> buttons;
    int cursor[2] = {0, 0};
    for (const Turn &turn : turns) {
        int right = (turn.column - cursor[turn.side] + 6) % 6;
        if (right <= 3) {
            buttons.insert(buttons.end(), right, GP2X_RIGHT);
        } else {
            buttons.insert(buttons.end(), 6 - right, GP2X_LEFT);
        }
        buttons.push_back(GP2X_B);
        cursor[turn.side] = turn.column;
    }
    return buttons;
}

class TwoHumans : public ::testing::TestWithParam<int>
{
  protected:
    void SetUp() override
    {
        dir.link_images();
        dir.write("mancala.cfg",
                  "mancala_game_mode=1\nmancala_game_rules=" + std::to_string(GetParam()) + "\n");
        test::start_game();
        fake::reset();
    }
    test::WorkDir dir;
};

TEST_P(TwoHumans, PlayAWholeGameToItsSettledEnd)
{
    ASSERT_EQ(MANCALA.game_mode, 1);
    ASSERT_EQ(MANCALA.game_rules, GetParam());
    const MANCALA_t start = MANCALA;
    std::vector<Turn> turns = choose_whole_game();
    ASSERT_LT((int)turns.size(), MOVE_LIMIT) << "the players' game never ends";
    const MANCALA_t end = MANCALA;
    MANCALA = start;
    fake::reset();

    std::vector<int> buttons = {GP2X_B}; // "Back to game" from the menu shown first
    std::vector<int> moves = buttons_for(turns);
    buttons.insert(buttons.end(), moves.begin(), moves.end());
    fake::buttons(buttons);
    EXPECT_THROW(psp_mancala_main_loop(), fake::ScriptEnded);

    EXPECT_EQ(MANCALA.game_over, 1);
    EXPECT_EQ(MANCALA.score[0] + MANCALA.score[1], 48) << "the settled stores hold every stone";
    EXPECT_EQ(MANCALA.score[0], end.score[0]);
    EXPECT_EQ(MANCALA.score[1], end.score[1]);
    EXPECT_EQ(memcmp(&MANCALA, &end, sizeof(end)), 0) << "the same game, settled once";
    int steps = 0;
    for (const Turn &turn : turns) {
        steps += turn.steps;
    }
    EXPECT_EQ(fake::sleeps_of(STEP_US), steps) << "every move animated stone by stone";
    RecordProperty("moves", (int)turns.size());
}

INSTANTIATE_TEST_SUITE_P(Rules, TwoHumans, ::testing::Values(0, 1),
                         [](const auto &info) { return info.param == 0 ? "Awari" : "Mancala"; });

} // namespace
