// The pruned search against the full-width search: the same chosen hole, the same value and
// the same rand calls, on random positions of both rule sets and on every opening.
#include "rand_count.h"
#include "alphabeta.h"
#include "mancala.h"
#include "psp_global.h"
#include "psp_play.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

namespace
{

constexpr int AWARI = 0;
constexpr int MANCALA_RULES = 1;

// A search board in the search's own numbering, with the side to move.
struct Position {
    SearchBoard board;
    int side;
};

// A position as text, for readable failures.
std::string text_of(const Position &position, int rules, int depth)
{
    std::string text = rules == AWARI ? "Awari" : "Mancala";
    text += ", depth " + std::to_string(depth) + ", side " + std::to_string(position.side);
    for (int side = 0; side < 2; side++) {
        text += side == 0 ? ", S[" : "] N[";
        for (int h = 0; h < 6; h++) {
            text += std::to_string(position.board.hole[side][h]) + (h < 5 ? " " : "");
        }
    }
    return text + "] stores " + std::to_string(position.board.store[0]) + "/" +
           std::to_string(position.board.store[1]);
}

// The value of side playing move, searched as the full-width search does, with the game's
// board stack and moves: every line to its end, the first of equal values kept.
int full_width_value(int rules, int side, int *move, int depth)
{
    pushBoard();
    int next = rules == AWARI ? awari_doMove(side, move) : mancala_doMove(side, move);
    int count = 0;
    int **moves = depth == 0 ? nullptr : getMoves(next, &count);
    int value;
    if (moves == nullptr) {
        value = evalBoard(side);
    } else {
        int best = INT_MIN;
        for (int k = 0; k < count; k++) {
            int reply = full_width_value(rules, next, moves[k], depth - 1);
            best = reply > best ? reply : best;
        }
        value = next == side ? best : -best;
    }
    popBoard();
    return value;
}

// What a search of a position gave.
struct Outcome {
    int hole; // -1 for no move
    int value;
    int rand_calls;
};

// Puts a position on the search's root board for the rule set, the move lists prepared as the
// computer's turn prepares them.
void set_root(const Position &position, int rules)
{
    MANCALA.game_rules = rules;
    initGame();
    boardStack[0] = position.board;
}

// The full-width search's choice and rand calls, and the best root move's value.
Outcome full_width(const Position &position, int rules, int depth, unsigned seed)
{
    set_root(position, rules);
    srand(seed);
    int *move = getBestMove(position.side, depth);
    Outcome outcome = {move != nullptr ? *move : -1, 0, rand_calls_since(seed)};
    int count = 0;
    int **moves = getMoves(position.side, &count);
    for (int k = 0; k < count; k++) {
        int value = full_width_value(rules, position.side, moves[k], depth - 1);
        outcome.value = k == 0 || value > outcome.value ? value : outcome.value;
    }
    return outcome;
}

// The pruned search's choice, value and rand calls; it must leave the root board as it was.
Outcome pruned(const Position &position, int rules, int depth, unsigned seed)
{
    set_root(position, rules);
    srand(seed);
    int *move = alphabeta_get_best_move(position.side, depth);
    Outcome outcome = {move != nullptr ? *move : -1, alphabeta_value, rand_calls_since(seed)};
    EXPECT_EQ(idx, 0) << "every board pushed is popped";
    EXPECT_EQ(memcmp(&boardStack[0], &position.board, sizeof(SearchBoard)), 0)
        << "the root board is searched, not changed";
    if (move != nullptr) {
        EXPECT_TRUE(move >= &possibleMoveTable[0][0] && move < &possibleMoveTable[0][6])
            << "the choice is an entry of the root's move list";
    }
    return outcome;
}

// Compares both searches on one position; true when they agree. Counts the positions where
// the full-width search tossed a coin.
bool same_search(const Position &position, int rules, int depth, unsigned seed, int *tossed)
{
    Outcome want = full_width(position, rules, depth, seed);
    *tossed += want.rand_calls > 0;
    Outcome got = pruned(position, rules, depth, seed);
    SCOPED_TRACE(text_of(position, rules, depth));
    EXPECT_EQ(got.hole, want.hole);
    EXPECT_EQ(got.rand_calls, want.rand_calls);
    if (want.hole >= 0) {
        EXPECT_EQ(got.value, want.value);
    }
    return got.hole == want.hole && got.rand_calls == want.rand_calls &&
           (want.hole < 0 || got.value == want.value);
}

// What the random positions of a run held, so that a run shows it met every kind it must.
struct Kinds {
    int no_move = 0;      // the side to move has no stone
    int single_move = 0;  // only one hole to play
    int other_empty = 0;  // the other row is empty: the sweep comes at once
    int extra_turn = 0;   // a Mancala root move ends in the store
    int full_round = 0;   // a hole sows a full round or more
    int equal_values = 0; // rand was called
    int stores_at_root = 0;
};

// A random position: either a game played on from an opening by random moves (one time in
// played_odds), or stones scattered into a few holes (rows run empty, holes fill past a full
// round).
Position random_position(std::mt19937 &random, int rules, unsigned played_odds, Kinds *kinds)
{
    Position position = {};
    SearchBoard &board = position.board;
    MANCALA.game_rules = rules;
    initGame();
    if (random() % played_odds == 0) {
        int stones = 4 + (int)(random() % 5);
        memset(&boardStack[0], 0, sizeof(SearchBoard));
        memset(boardStack[0].hole, stones, sizeof(boardStack[0].hole));
        int side = (int)(random() % 2);
        int plies = (int)(random() % 40);
        for (int ply = 0; ply < plies; ply++) {
            int count = 0;
            int **moves = getMoves(side, &count);
            if (moves == nullptr) {
                break;
            }
            int *move = moves[random() % count];
            side = rules == AWARI ? awari_doMove(side, move) : mancala_doMove(side, move);
        }
        board = boardStack[0];
        position.side = side;
    } else {
        int total = 0;
        int filled = (int)(random() % 13);
        for (int k = 0; k < filled && total < 80; k++) {
            int stones = random() % 6 == 0 ? 10 + (int)(random() % 12) : 1 + (int)(random() % 5);
            board.hole[random() % 2][random() % 6] += (uint8_t)stones;
            total += stones;
        }
        board.store[0] = (uint8_t)(random() % 10);
        board.store[1] = (uint8_t)(random() % 10);
        position.side = (int)(random() % 2);
    }
    int moves = 0;
    int other = 0;
    for (int h = 0; h < 6; h++) {
        int stones = board.hole[position.side][h];
        moves += stones != 0;
        other += board.hole[position.side ^ 1][h];
        kinds->extra_turn += rules == MANCALA_RULES && stones == h + 1;
        kinds->full_round += stones >= 11;
    }
    kinds->no_move += moves == 0;
    kinds->single_move += moves == 1;
    kinds->other_empty += moves != 0 && other == 0;
    kinds->stores_at_root += board.store[0] != 0 || board.store[1] != 0;
    return position;
}

// Positions per depth: many shallow ones, fewer where the full-width search grows.
int positions_at(int depth)
{
    const int counts[] = {0, 400, 400, 300, 250, 150, 100, 60, 30};
    return counts[depth];
}

// One position in this many is a played game; the others, scattered stones, are searched
// faster.
unsigned played_odds_at(int depth)
{
    return depth <= 6 ? 2 : 4;
}

// One rule set at one depth.
struct DepthCase {
    int rules;
    int depth;
};

class RandomPositions : public ::testing::TestWithParam<DepthCase>
{
};

TEST_P(RandomPositions, ChooseTheSameHoleWithTheSameValueAndCoins)
{
    const DepthCase c = GetParam();
    std::mt19937 random(1000u * (unsigned)c.rules + (unsigned)c.depth);
    Kinds kinds;
    int differences = 0;
    for (int k = 0; k < positions_at(c.depth); k++) {
        Position position = random_position(random, c.rules, played_odds_at(c.depth), &kinds);
        unsigned seed = (unsigned)random();
        differences += same_search(position, c.rules, c.depth, seed, &kinds.equal_values) ? 0 : 1;
        ASSERT_LE(differences, 5) << "stopping after five differences";
    }
    // The run met every kind of position it is meant to try.
    EXPECT_GT(kinds.no_move, 0);
    EXPECT_GT(kinds.single_move, 0);
    EXPECT_GT(kinds.other_empty, 0);
    EXPECT_GT(kinds.full_round, 0);
    EXPECT_GT(kinds.equal_values, 0);
    EXPECT_GT(kinds.stores_at_root, 0);
    if (c.rules == MANCALA_RULES) {
        EXPECT_GT(kinds.extra_turn, 0);
    }
}

std::vector<DepthCase> every_depth(void)
{
    std::vector<DepthCase> cases;
    for (int rules : {AWARI, MANCALA_RULES}) {
        for (int depth = 1; depth <= 8; depth++) {
            cases.push_back({rules, depth});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(BothRules, RandomPositions, ::testing::ValuesIn(every_depth()),
                         [](const ::testing::TestParamInfo<DepthCase> &info) {
                             return std::string(info.param.rules == AWARI ? "Awari" : "Mancala") +
                                    "Depth" + std::to_string(info.param.depth);
                         });

// An opening of both rule sets, as the game starts it, searched at the menu's highest level.
struct OpeningCase {
    int rules;
    int stones;
};

class Openings : public ::testing::TestWithParam<OpeningCase>
{
};

TEST_P(Openings, ChooseTheSameHoleWithTheSameCoinsAtLevelTen)
{
    const OpeningCase c = GetParam();
    Position position = {};
    memset(position.board.hole, c.stones, sizeof(position.board.hole));
    set_root(position, c.rules);
    srand(1);
    int *move = getBestMove(0, 10);
    int want_calls = rand_calls_since(1);
    Outcome got = pruned(position, c.rules, 10, 1);
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(got.hole, *move);
    EXPECT_EQ(got.rand_calls, want_calls);
}

std::vector<OpeningCase> every_opening(void)
{
    std::vector<OpeningCase> cases;
    for (int rules : {AWARI, MANCALA_RULES}) {
        for (int stones = 4; stones <= 8; stones++) {
            cases.push_back({rules, stones});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(BothRules, Openings, ::testing::ValuesIn(every_opening()),
                         [](const ::testing::TestParamInfo<OpeningCase> &info) {
                             return std::string(info.param.rules == AWARI ? "Awari" : "Mancala") +
                                    std::to_string(info.param.stones) + "Stones";
                         });

// ---- The computer's turn ----

TEST(ComputerTurnSearch, TheComputersColumnAndCoinsAreTheFullWidthSearchs)
{
    std::mt19937 random(77);
    Kinds kinds;
    for (int k = 0; k < 120; k++) {
        int rules = k % 2;
        int level = 1 + k % 6;
        Position position = random_position(random, rules, 2, &kinds);
        if (position.board.hole[position.side][0] == 0) {
            position.board.hole[position.side][0] = 1; // the game asks only with a move left
        }
        // The game's pits from the search's holes (the copy of the computer's turn).
        MANCALA.side_to_move = position.side;
        MANCALA.level = level;
        for (int h = 0; h < 6; h++) {
            MANCALA.pits[5 - h] = position.board.hole[0][h];
            MANCALA.pits[11 - h] = position.board.hole[1][h];
        }
        unsigned seed = (unsigned)random();
        srand(seed);
        initGame();
        int hole = *getBestMove(position.side, level);
        int want_calls = rand_calls_since(seed);
        int want_column = position.side == 0 ? 5 - hole : hole;
        srand(seed);
        SCOPED_TRACE(text_of(position, rules, level));
        EXPECT_EQ(psp_ai_get_best_move(), want_column);
        EXPECT_EQ(rand_calls_since(seed), want_calls);
    }
}

} // namespace
