// The rules on set boards: which pit may be sown, when the game ends, how the last stones are
// settled, and how a move sows, captures, passes the turn and animates under Awari and Mancala.
#include "fake_platform.h"
#include "psp_global.h"
#include "psp_play.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string.h>

namespace
{

constexpr unsigned int STEP_US = 300000;

using test::AWARI;
using test::MANCALA_RULES;
using test::NORTH;
using test::Pits;
using test::pits_now;
using test::SOUTH;
using test::Stores;

// A started game (screen open, record at its defaults) with nothing counted yet.
class Rules : public test::StartedGame
{
  protected:
    // Puts a position on the board, with the cursor of the side to move on column.
    static void set_position(int rules, int side, int column, const Pits &pits,
                             const Stores &stores)
    {
        test::set_board(rules, side, pits, stores);
        MANCALA.cursor[side] = column;
        MANCALA.cursor[1 - side] = 2;
    }

    // Checks that nothing at all changed and nothing was drawn or waited for.
    static void expect_untouched(const MANCALA_t &before)
    {
        EXPECT_EQ(memcmp(&before, &MANCALA, sizeof(MANCALA)), 0) << "the record changed";
        EXPECT_EQ(fake::flips(), 0);
        EXPECT_EQ(fake::sleeps(), 0);
    }
};

// ---- Which pit may be sown ----

struct LegalCase {
    const char *name;
    int rules;
    int side;
    int column;
    //   0  1  2  3  4  5 |  6  7  8  9 10 11
    Pits pits;
    int legal;
};

// Where a pit is refused, another pit of the mover stays legal: the game goes on and the move
// itself turns the pit down.
// clang-format off
constexpr LegalCase legal_cases[] = {
    {"SouthEmptyPit", AWARI, SOUTH, 1,
     {3, 0, 4, 4, 4, 4,  4, 4, 4, 4, 4, 4}, 0},
    {"NorthEmptyPit", AWARI, NORTH, 0,
     {4, 4, 4, 4, 4, 4,  4, 4, 4, 4, 4, 0}, 0},
    {"SouthAnyPitWhileNorthHasStones", AWARI, SOUTH, 2,
     {0, 0, 1, 0, 0, 0,  0, 0, 0, 0, 0, 1}, 1},
    {"NorthAnyPitWhileSouthHasStones", MANCALA_RULES, NORTH, 5,
     {0, 0, 0, 0, 0, 1,  1, 0, 0, 0, 0, 0}, 1},
    // North's row empty: South's last stone must land in it.
    {"SouthOneStoneFromPit5ReachesPit6", AWARI, SOUTH, 5,
     {0, 0, 0, 0, 0, 1,  0, 0, 0, 0, 0, 0}, 1},
    {"SouthFiveFromPit0StopShortAtPit5", AWARI, SOUTH, 0,
     {5, 0, 0, 0, 0, 1,  0, 0, 0, 0, 0, 0}, 0},
    {"SouthSevenFromPit5PassOverToPit0", AWARI, SOUTH, 5,
     {0, 0, 0, 0, 2, 7,  0, 0, 0, 0, 0, 0}, 0},
    {"SouthEighteenFromPit0ReachPit6", AWARI, SOUTH, 0,
     {18, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0, 0}, 1},
    // Landing counted without the skipped origin: sown, the last stone would reach pit 6.
    {"SouthSeventeenFromPit0CountedToPit5", AWARI, SOUTH, 0,
     {17, 0, 0, 0, 0, 1,  0, 0, 0, 0, 0, 0}, 0},
    // South's row empty: North's last stone must land in it.
    {"NorthOneStoneFromPit11ReachesPit0", AWARI, NORTH, 0,
     {0, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0, 1}, 1},
    {"NorthFiveFromPit6StopAtPit11", AWARI, NORTH, 5,
     {0, 0, 0, 0, 0, 0,  5, 0, 0, 0, 0, 1}, 0},
    {"NorthSixFromPit6ReachPit0", AWARI, NORTH, 5,
     {0, 0, 0, 0, 0, 0,  6, 0, 0, 0, 0, 0}, 1},
    // Landing counted without the store: the second stone really goes into South's store.
    {"MancalaTwoFromPit4CountedToPit6", MANCALA_RULES, SOUTH, 4,
     {0, 0, 0, 0, 2, 0,  0, 0, 0, 0, 0, 0}, 1},
    {"MancalaTwoFromPit3CountedToPit5", MANCALA_RULES, SOUTH, 3,
     {0, 0, 0, 2, 0, 1,  0, 0, 0, 0, 0, 0}, 0},
};
// clang-format on

// Failure messages show a case of a table by its name.
void PrintTo(const LegalCase &c, std::ostream *os)
{
    *os << c.name;
}

class Legality : public Rules, public ::testing::WithParamInterface<LegalCase>
{
};

TEST_P(Legality, PlayerMoveOnlyPlaysLegalPits)
{
    const LegalCase &c = GetParam();
    set_position(c.rules, c.side, c.column, c.pits, {0, 0});
    MANCALA_t before = MANCALA;
    EXPECT_EQ(psp_play_player_move(), c.legal);
    if (c.legal) {
        EXPECT_NE(memcmp(&before, &MANCALA, sizeof(MANCALA)), 0) << "a legal pit is sown";
    } else {
        expect_untouched(before);
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, Legality, ::testing::ValuesIn(legal_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- When the game is over ----

struct EndCase {
    const char *name;
    int side;
    int game_over;
    Pits pits;
    int over;
};

// clang-format off
constexpr EndCase end_cases[] = {
    {"StartingBoard", SOUTH, 0,
     {4, 4, 4, 4, 4, 4,  4, 4, 4, 4, 4, 4}, 0},
    {"ResignedWithPitsLeft", SOUTH, 2,
     {4, 4, 4, 4, 4, 4,  4, 4, 4, 4, 4, 4}, 1},
    {"SettledWithPitsLeft", NORTH, 1,
     {4, 4, 4, 4, 4, 4,  4, 4, 4, 4, 4, 4}, 1},
    {"SouthRowEmpty", SOUTH, 0,
     {0, 0, 0, 0, 0, 0,  1, 0, 0, 0, 0, 0}, 1},
    {"NorthRowEmpty", NORTH, 0,
     {0, 0, 3, 0, 0, 0,  0, 0, 0, 0, 0, 0}, 1},
    {"SouthCannotReachEmptyNorth", SOUTH, 0,
     {1, 1, 2, 0, 0, 0,  0, 0, 0, 0, 0, 0}, 1},
    {"SouthReachesEmptyNorthFromPit5Only", SOUTH, 0,
     {1, 1, 2, 0, 0, 1,  0, 0, 0, 0, 0, 0}, 0},
    // North's columns are looked up from pit 11: only column 5 (pit 6) can feed South.
    {"NorthReachesEmptySouthFromPit6Only", NORTH, 0,
     {0, 0, 0, 0, 0, 0,  6, 0, 0, 0, 0, 0}, 0},
    {"NorthCannotReachEmptySouth", NORTH, 0,
     {0, 0, 0, 0, 0, 0,  4, 1, 0, 0, 0, 0}, 1},
};
// clang-format on

// Failure messages show a case of a table by its name.
void PrintTo(const EndCase &c, std::ostream *os)
{
    *os << c.name;
}

class GameEnd : public Rules, public ::testing::WithParamInterface<EndCase>
{
};

TEST_P(GameEnd, IsOverWhenResignedSettledOrTheMoverHasNoLegalPit)
{
    const EndCase &c = GetParam();
    for (int rules : {AWARI, MANCALA_RULES}) {
        SCOPED_TRACE(rules == AWARI ? "Awari" : "Mancala");
        set_position(rules, c.side, 0, c.pits, {7, 9});
        MANCALA.game_over = c.game_over;
        MANCALA_t before = MANCALA;
        EXPECT_EQ(psp_play_is_game_over(), c.over);
        expect_untouched(before);
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, GameEnd, ::testing::ValuesIn(end_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Rules, NoMoveIsPlayedOnceTheGameIsOver)
{
    for (int game_over : {1, 2}) {
        set_position(AWARI, SOUTH, 3, {4, 4, 4, 9, 4, 4, 4, 4, 4, 4, 4, 4}, {0, 0});
        MANCALA.game_over = game_over;
        MANCALA_t before = MANCALA;
        EXPECT_EQ(psp_play_player_move(), 0) << "game_over " << game_over;
        expect_untouched(before);
    }
}

// ---- Settling the stones left at the end ----

struct SettleCase {
    const char *name;
    int game_over;
    Pits pits;
    Stores before;
    Stores after;
};

// clang-format off
constexpr SettleCase settle_cases[] = {
    // South's row holds 7 stones, North's 13: each side keeps its own.
    {"ResignedWithStonesOnBothSides", 2,
     {1, 0, 2, 0, 4, 0,  3, 3, 0, 5, 0, 2}, {12, 8}, {19, 21}},
    // A game that ended by itself is settled the same way: the stones stay with their row's side.
    {"SouthRowEmptyNorthKeepsItsStones", 0,
     {0, 0, 0, 0, 0, 0,  3, 3, 0, 5, 0, 2}, {12, 8}, {12, 21}},
    {"NorthRowEmptySouthKeepsItsStones", 0,
     {1, 0, 2, 0, 4, 0,  0, 0, 0, 0, 0, 0}, {12, 8}, {19, 8}},
    {"BothRowsEmptyChangeNothing", 0,
     {0, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0, 0}, {20, 28}, {20, 28}},
};
// clang-format on

// Failure messages show a case of a table by its name.
void PrintTo(const SettleCase &c, std::ostream *os)
{
    *os << c.name;
}

class Settlement : public Rules, public ::testing::WithParamInterface<SettleCase>
{
};

TEST_P(Settlement, StonesLeftGoToTheStoresAndStayOnShow)
{
    const SettleCase &c = GetParam();
    set_position(AWARI, SOUTH, 0, c.pits, c.before);
    MANCALA.game_over = c.game_over;
    psp_play_compute_final_score();
    EXPECT_EQ(MANCALA.score[0], c.after[0]);
    EXPECT_EQ(MANCALA.score[1], c.after[1]);
    EXPECT_EQ(pits_now(), c.pits) << "the pits keep their stones";
    EXPECT_EQ(MANCALA.game_over, c.game_over) << "the game loop marks the game settled";
}

INSTANTIATE_TEST_SUITE_P(Rules, Settlement, ::testing::ValuesIn(settle_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Sowing and capture ----

struct MoveCase {
    const char *name;
    int rules;
    int side;
    int column;
    //   0  1  2  3  4  5 |  6  7  8  9 10 11
    Pits before;
    Stores stores_before;
    Pits after;
    Stores stores_after;
    int side_after;
    int steps; // animation steps: one per stone sown into a pit and per capture step
};

// clang-format off
constexpr MoveCase move_cases[] = {
    // The origin is skipped: the twelfth stone goes into pit 1, South's own row.
    {"AwariTwelveStonesSkipTheOrigin", AWARI, SOUTH, 0,
     {12, 0, 0, 0, 0, 0,  1, 1, 1, 1, 1, 1}, {3, 5},
     { 0, 2, 1, 1, 1, 1,  2, 2, 2, 2, 2, 2}, {3, 5}, NORTH, 12},
    // Seventeen stones go round once past the origin and end in pit 6, which holds 2.
    {"AwariSeventeenStonesRoundIntoACapture", AWARI, SOUTH, 0,
     {17, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0, 1}, {3, 5},
     { 0, 2, 2, 2, 2, 2,  0, 1, 1, 1, 1, 2}, {5, 5}, NORTH, 18},
    // Pits 8 (3) and 7 (2) are taken, pit 6 (1) ends the walk; pit 9 lies ahead of it.
    {"AwariCaptureWalksBackwards", AWARI, SOUTH, 5,
     {1, 0, 0, 0, 0, 3,  0, 1, 2, 2, 0, 4}, {3, 5},
     {1, 0, 0, 0, 0, 0,  1, 0, 0, 2, 0, 4}, {8, 5}, NORTH, 5},
    // Pits 7 and 6 are taken; the walk stops at the edge of North's row, before pit 5's 2.
    {"AwariCaptureStopsAtTheEdgeOfTheRow", AWARI, SOUTH, 3,
     {1, 0, 0, 4, 0, 1,  2, 1, 0, 0, 0, 0}, {3, 5},
     {1, 0, 0, 0, 1, 2,  0, 0, 0, 0, 0, 0}, {8, 5}, NORTH, 6},
    // North's last stone makes 2 in pit 0; the walk does not wrap into pit 11.
    {"AwariNorthCapturesPit0Only", AWARI, NORTH, 1,
     {1, 1, 0, 0, 0, 0,  3, 0, 0, 0, 2, 1}, {3, 5},
     {0, 1, 0, 0, 0, 0,  3, 0, 0, 0, 0, 2}, {3, 7}, SOUTH, 3},
    // North takes the whole of South's row: pits 3, 2, 1 and 0.
    {"AwariNorthTakesTheWholeRow", AWARI, NORTH, 4,
     {1, 2, 1, 2, 0, 0,  0, 8, 0, 0, 0, 0}, {3, 5},
     {0, 0, 0, 0, 0, 0,  0, 0, 1, 1, 1, 1}, {3, 15}, SOUTH, 12},
    {"AwariTwoInOwnRowTakeNothing", AWARI, SOUTH, 0,
     {2, 2, 1, 0, 0, 0,  1, 1, 1, 1, 1, 1}, {3, 5},
     {0, 3, 2, 0, 0, 0,  1, 1, 1, 1, 1, 1}, {3, 5}, NORTH, 2},
    // The walk starts at the last stone's pit, which holds 4: pit 6's 2 is not looked at.
    {"AwariLastPitOfFourTakesNothing", AWARI, SOUTH, 5,
     {1, 0, 0, 0, 0, 2,  1, 3, 0, 0, 0, 0}, {3, 5},
     {1, 0, 0, 0, 0, 0,  2, 4, 0, 0, 0, 0}, {3, 5}, NORTH, 2},
    // The only stone goes into South's store: South moves again, nothing is animated.
    {"MancalaLastStoneInStoreGivesAnotherTurn", MANCALA_RULES, SOUTH, 5,
     {1, 0, 0, 0, 0, 1,  1, 1, 1, 1, 1, 1}, {3, 5},
     {1, 0, 0, 0, 0, 0,  1, 1, 1, 1, 1, 1}, {4, 5}, SOUTH, 0},
    // Pits 4 and 5, then the store and pit 6 together; pit 6 is North's, so no capture.
    {"MancalaStoreAndNextPitShareAStep", MANCALA_RULES, SOUTH, 3,
     {0, 0, 0, 4, 0, 0,  0, 2, 0, 0, 0, 0}, {3, 5},
     {0, 0, 0, 0, 1, 1,  1, 2, 0, 0, 0, 0}, {4, 5}, NORTH, 3},
    // Back into the emptied origin, which takes itself and pit 11's 3 stones.
    {"MancalaThirteenStonesComeBackAndCapture", MANCALA_RULES, SOUTH, 0,
     {13, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0, 2}, {3, 5},
     { 0, 1, 1, 1, 1, 1,  1, 1, 1, 1, 1, 0}, {8, 5}, NORTH, 14},
    {"MancalaEmptyOppositePitTakesNothing", MANCALA_RULES, SOUTH, 0,
     {2, 0, 0, 0, 0, 0,  1, 0, 0, 0, 0, 0}, {3, 5},
     {0, 1, 1, 0, 0, 0,  1, 0, 0, 0, 0, 0}, {3, 5}, NORTH, 2},
    // North's last stone alone in pit 10 takes pit 1's 4 stones.
    {"MancalaNorthCapturesAcross", MANCALA_RULES, NORTH, 3,
     {0, 4, 0, 0, 0, 0,  0, 0, 2, 0, 0, 0}, {3, 5},
     {0, 0, 0, 0, 0, 0,  0, 0, 0, 1, 0, 0}, {3, 10}, SOUTH, 4},
    {"MancalaNorthLastStoneInStore", MANCALA_RULES, NORTH, 1,
     {1, 0, 0, 0, 0, 0,  0, 0, 0, 0, 2, 0}, {3, 5},
     {1, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0, 1}, {3, 6}, NORTH, 1},
    // North passes its own store and not South's, ends alone in pit 6 and takes pit 5.
    {"MancalaNorthGoesRoundPastSouthsStore", MANCALA_RULES, NORTH, 4,
     {1, 0, 0, 0, 0, 0,  0, 12, 0, 0, 0, 0}, {3, 5},
     {2, 1, 1, 1, 1, 0,  0, 0, 1, 1, 1, 1}, {3, 8}, SOUTH, 13},
    // A last stone alone in North's pit 9 is no capture for South, though pit 2 is full.
    {"MancalaLandingInOpponentsRowTakesNothing", MANCALA_RULES, SOUTH, 5,
     {0, 0, 1, 0, 0, 5,  1, 1, 1, 0, 0, 0}, {3, 5},
     {0, 0, 1, 0, 0, 0,  2, 2, 2, 1, 0, 0}, {4, 5}, NORTH, 4},
};
// clang-format on

// Failure messages show a case of a table by its name.
void PrintTo(const MoveCase &c, std::ostream *os)
{
    *os << c.name;
}

class Move : public Rules, public ::testing::WithParamInterface<MoveCase>
{
};

TEST_P(Move, SowsCapturesAndPassesTheTurn)
{
    const MoveCase &c = GetParam();
    set_position(c.rules, c.side, c.column, c.before, c.stores_before);
    int other_cursor = MANCALA.cursor[1 - c.side];
    unsigned long long start_us = fake::now_us();

    EXPECT_EQ(psp_play_player_move(), 1);

    EXPECT_EQ(pits_now(), c.after);
    EXPECT_EQ(MANCALA.score[0], c.stores_after[0]);
    EXPECT_EQ(MANCALA.score[1], c.stores_after[1]);
    EXPECT_EQ(MANCALA.side_to_move, c.side_after);
    EXPECT_EQ(MANCALA.cursor[c.side], c.column) << "the mover's cursor stays";
    EXPECT_EQ(MANCALA.cursor[1 - c.side], other_cursor);
    EXPECT_EQ(fake::flips(), c.steps);
    EXPECT_EQ(fake::sleeps_of(STEP_US), c.steps);
    EXPECT_EQ(fake::sleeps(), c.steps) << "no other pause during a move";
    EXPECT_EQ(fake::now_us() - start_us, c.steps * (unsigned long long)STEP_US);
}

INSTANTIATE_TEST_SUITE_P(Rules, Move, ::testing::ValuesIn(move_cases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
