// The computer's search: board stack, move lists, both rule sets' moves, the sweep, the
// evaluation and the negamax driver.
#include "mancala.h"
#include "minimax.h"
#include "psp_global.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

// A search board from South's and North's hole counts (hole 0 first) and the two stores.
SearchBoard board_of(std::vector<int> south, std::vector<int> north, int store0 = 0, int store1 = 0)
{
    // Starting from zero matters because same_board compares raw bytes: nothing this function
    // leaves unset can differ between two boards built here.
    SearchBoard board = {};
    for (int h = 0; h < 6; h++) {
        // Counts are stored as bytes, so 255 is the highest that survives and 256 would become 0.
        // Both vectors must hold at least six counts, as the index is not checked.
        board.hole[0][h] = (uint8_t)south[h];
        board.hole[1][h] = (uint8_t)north[h];
    }
    board.store[0] = (uint8_t)store0;
    board.store[1] = (uint8_t)store1;
    return board;
}

// A board as text, for readable failures.
std::string text_of(const SearchBoard &board)
{
    std::string text = "S[";
    for (int h = 0; h < 6; h++) {
        text += std::to_string(board.hole[0][h]) + (h < 5 ? " " : "");
    }
    text += "] N[";
    for (int h = 0; h < 6; h++) {
        text += std::to_string(board.hole[1][h]) + (h < 5 ? " " : "");
    }
    return text + "] stores " + std::to_string(board.store[0]) + "/" +
           std::to_string(board.store[1]);
}

bool same_board(const SearchBoard &a, const SearchBoard &b)
{
    // One byte comparison covers both rows and both stores, so a test that uses it also notices a
    // change in a hole it did not expect to be touched.
    return memcmp(&a, &b, sizeof(SearchBoard)) == 0;
}

// The search's tables prepared as the computer's turn leaves them, with a board of our own.
class SearchBoardTest : public ::testing::Test
{
  protected:
    // The order counts: the state is reset first, then initGame prepares the stack and the move
    // tables. set_root later swaps only the root board, so the pointers initGame put into
    // possibleMove stay in use.
    void SetUp() override
    {
        test::fresh_state();
        MANCALA.game_rules = 0;
        initGame();
    }

    void set_root(const SearchBoard &board)
    {
        // Going back to level 0 lets the looping tests start each case from the root. Deeper
        // levels are not cleared and keep what an earlier case left there.
        idx = 0;
        boardStack[0] = board;
    }

    // The holes of a listed move row, in list order.
    static std::vector<int> holes_of(int **moves, int count)
    {
        std::vector<int> holes;
        for (int k = 0; k < count; k++) {
            // A move list holds pointers to hole numbers, not the numbers themselves, hence the
            // extra dereference.
            holes.push_back(*moves[k]);
        }
        return holes;
    }
};

// ---- Move lists and the board stack ----

struct ListCase {
    // The row of the side asked for; holes is the list expected from it, lowest hole first. The
    // row 3 0 1 0 0 7 gives 0, 2, 5.
    std::vector<int> row;
    std::vector<int> holes;
};

TEST_F(SearchBoardTest, MoveListsHoldTheNonEmptyHolesInOrderForEitherSide)
{
    const ListCase cases[] = {
        {{0, 0, 0, 0, 0, 0}, {}},
        {{3, 0, 1, 0, 0, 7}, {0, 2, 5}},
        {{1, 1, 1, 1, 1, 1}, {0, 1, 2, 3, 4, 5}},
        {{0, 0, 0, 0, 0, 200}, {5}},
    };
    for (const ListCase &c : cases) {
        for (int side = 0; side < 2; side++) {
            // The other side's row is full, so only the asked side's row can explain the list.
            std::vector<int> full = {9, 9, 9, 9, 9, 9};
            set_root(side == 0 ? board_of(c.row, full) : board_of(full, c.row));
            // Starting at -1 shows that getMoves writes the count even for an empty row, where a
            // start of 0 would pass by chance.
            int count = -1;
            int **moves = getMoves(side, &count);
            SCOPED_TRACE("side " + std::to_string(side) + " " + text_of(boardStack[0]));
            // This has to stop the test on a mismatch, because holes_of follows as many pointers
            // as count says.
            ASSERT_EQ(count, (int)c.holes.size());
            if (c.holes.empty()) {
                EXPECT_EQ(moves, nullptr);
            } else {
                // The list is the level's own row in possibleMove, so the caller does not own it
                // and the next listing on that level overwrites it.
                EXPECT_EQ(moves, &possibleMove[0][0]);
                EXPECT_EQ(holes_of(moves, count), c.holes);
            }
        }
    }
}

TEST_F(SearchBoardTest, PopAfterPushLeavesTheParentExactlyAsItWas)
{
    const SearchBoard root = board_of({1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}, 13, 14);
    set_root(root);
    pushBoard();
    ASSERT_EQ(idx, 1);
    EXPECT_TRUE(same_board(boardStack[1], root)) << "a pushed board starts as its parent";
    int move = 5;
    // The move plays on the board at idx, here level 1. Six stones from hole 5 go to holes 4 to 0
    // and the store, which changes South's half; the next line changes North's store, which this
    // move cannot reach.
    mancala_doMove(0, &move);
    boardStack[1].store[1] = 99;
    pushBoard();
    // Level 2 is wiped as well, so two pops in a row have to bring back a root that neither level
    // has touched.
    boardStack[2] = board_of({0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0});
    popBoard();
    popBoard();
    EXPECT_EQ(idx, 0);
    EXPECT_TRUE(same_board(boardStack[0], root)) << text_of(boardStack[0]);
}

TEST_F(SearchBoardTest, DebugBuildsStopAtEitherEndOfTheStack)
{
#ifdef NDEBUG
    GTEST_SKIP() << "only debug builds check the stack";
#else
    set_root(board_of({1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}));
    // The death check runs its statement in a child process, so idx is still 0 here afterwards and
    // the loop below starts from the root.
    EXPECT_DEATH(popBoard(), "root board");
    // The root takes one level itself, which leaves SEARCH_LEVELS - 1 pushes before the stack is
    // full.
    for (int level = 1; level < SEARCH_LEVELS; level++) {
        pushBoard();
    }
    ASSERT_EQ(idx, SEARCH_LEVELS - 1);
    EXPECT_DEATH(pushBoard(), "top of the stack");
#endif
}

TEST_F(SearchBoardTest, ListingADeeperLevelKeepsTheListOfTheLevelAbove)
{
    set_root(board_of({3, 0, 1, 0, 0, 7}, {1, 1, 1, 1, 1, 1}));
    int count1 = 0;
    pushBoard();
    int **level1 = getMoves(0, &count1);
    pushBoard();
    // The pushed copy is replaced by a board with other holes filled. If both levels shared one
    // list, level1 would now read 1, 3, 4 instead of 0, 2, 5.
    boardStack[2] = board_of({0, 4, 0, 4, 4, 0}, {0, 0, 0, 0, 0, 2});
    int count2 = 0;
    int **level2 = getMoves(0, &count2);
    EXPECT_EQ(holes_of(level2, count2), (std::vector<int>{1, 3, 4}));
    // North's list goes into the same level 2 row and overwrites South's, but level 1 must still
    // be intact. The driver relies on this: it goes on through a level's list after searching
    // below it.
    getMoves(1, &count2);
    EXPECT_EQ(holes_of(level1, count1), (std::vector<int>{0, 2, 5}));
    EXPECT_EQ(level1, &possibleMove[1][0]);
}

TEST_F(SearchBoardTest, TheGameBoardIsCopiedHoleByHoleWithEmptyStores)
{
    for (int pit = 0; pit < 12; pit++) {
        // Each pit gets its own count, 20 to 31, so a swapped or reversed hole shows up as a wrong
        // number.
        MANCALA.pits[pit] = 20 + pit;
    }
    MANCALA.pits[3] = 256 + 7; // only the low byte of a count is kept
    MANCALA.score[0] = 30;
    MANCALA.score[1] = 17;
    // A leftover level, so that the check for 0 proves initGame resets the stack.
    idx = 5;
    initGame();
    EXPECT_EQ(idx, 0);
    const SearchBoard &root = boardStack[0];
    for (int h = 0; h < 6; h++) {
        // Pits run against the holes: South's hole 0 is pit 5 and North's hole 0 is pit 11.
        // South's side needs the cast because pit 3 holds 263, which arrives in hole 2 as 7.
        EXPECT_EQ(root.hole[0][h], (uint8_t)MANCALA.pits[5 - h]) << "South hole " << h;
        EXPECT_EQ(root.hole[1][h], MANCALA.pits[11 - h]) << "North hole " << h;
    }
    EXPECT_EQ(root.hole[0][2], 7);
    EXPECT_EQ(root.store[0], 0);
    EXPECT_EQ(root.store[1], 0);
    // Every level needs its pointers set up front, since the lists are reached through
    // possibleMove and not through the table itself.
    for (int level = 0; level < SEARCH_LEVELS; level++) {
        for (int k = 0; k < 6; k++) {
            ASSERT_EQ(possibleMove[level][k], &possibleMoveTable[level][k]);
        }
    }
}

// ---- Moves of both rule sets ----

struct MoveCase {
    const char *what;
    int rules; // 0 Awari, 1 Mancala
    int side;
    int hole;
    SearchBoard before;
    SearchBoard after;
    // The side to move next. In Mancala it is the mover again when the last stone falls into its
    // own store; in the Awari cases it is the other side.
    int next;
};

// Sowing goes down from the chosen hole to hole 0, then on to the other row from its hole 5 down;
// Mancala drops a stone into the mover's store in between. The hole opposite h is 5 - h. In the
// thirteen-stone case, hole 3 sows holes 2 to 0, the store, North's six holes and South's 5, 4 and
// 3. The last stone and the six in North's hole 2 are taken, so the store ends at 1 + 1 + 6 = 8.
const MoveCase move_cases[] = {
    {"Mancala, one stone into the own store: another turn", 1, 0, 0,
     board_of({1, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}),
     board_of({0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}, 1, 0), 0},
    {"Mancala, three stones ending in the own store", 1, 0, 2,
     board_of({0, 0, 3, 0, 0, 0}, {1, 1, 1, 1, 1, 1}),
     board_of({1, 1, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}, 1, 0), 0},
    {"Mancala, four stones past the own store into North's row", 1, 0, 1,
     board_of({2, 4, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}),
     board_of({3, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 2, 2}, 1, 0), 1},
    {"Mancala, thirteen stones come back to the emptied hole and capture", 1, 0, 3,
     board_of({0, 0, 0, 13, 0, 0}, {0, 0, 5, 0, 0, 0}),
     board_of({1, 1, 1, 0, 1, 1}, {1, 1, 0, 1, 1, 1}, 1 + 1 + 6, 0), 1},
    {"Mancala, North passes South's store without sowing it", 1, 1, 0,
     board_of({0, 0, 0, 0, 0, 0}, {14, 0, 0, 0, 0, 0}),
     board_of({1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}, 0, 2), 1},
    {"Mancala, North's four stones reach South's row", 1, 1, 1,
     board_of({0, 0, 0, 0, 0, 0}, {0, 4, 0, 0, 0, 0}),
     board_of({0, 0, 0, 0, 1, 1}, {1, 0, 0, 0, 0, 0}, 0, 1), 0},
    {"Mancala, the last stone in an empty own hole takes the opposite hole", 1, 1, 4,
     board_of({0, 0, 6, 0, 0, 0}, {0, 0, 0, 0, 1, 0}),
     board_of({0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 0, 7), 0},
    {"Mancala, no capture when the opposite hole is empty", 1, 0, 3,
     board_of({0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 0, 4}),
     board_of({0, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 4}), 1},
    {"Mancala, no capture in the opponent's row", 1, 0, 0,
     board_of({2, 0, 0, 0, 0, 1}, {3, 0, 0, 0, 0, 0}),
     board_of({0, 0, 0, 0, 0, 1}, {3, 0, 0, 0, 0, 1}, 1, 0), 1},
    {"Mancala, a last stone on a full own hole captures nothing", 1, 0, 3,
     board_of({0, 0, 2, 1, 0, 0}, {0, 0, 0, 5, 0, 0}),
     board_of({0, 0, 3, 0, 0, 0}, {0, 0, 0, 5, 0, 0}), 1},
    {"Awari, a count of 255 wraps round to 0 and leaves its neighbour alone", 0, 0, 1,
     board_of({255, 1, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}),
     board_of({0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}), 1},
    {"Awari, eleven stones end right past the emptied hole and capture there", 0, 0, 5,
     board_of({0, 0, 0, 0, 0, 11}, {1, 2, 0, 0, 0, 0}),
     board_of({1, 1, 1, 1, 1, 0}, {0, 0, 1, 1, 1, 1}, 5, 0), 1},
    {"Awari, twelve stones skip the emptied hole", 0, 0, 3,
     board_of({1, 1, 1, 12, 1, 1}, {1, 1, 1, 1, 1, 1}),
     board_of({2, 2, 3, 0, 2, 2}, {2, 2, 2, 2, 2, 2}), 1},
    {"Awari, the capture walks to North's hole 5 and stops there", 0, 0, 0,
     board_of({3, 0, 0, 0, 0, 0}, {0, 0, 2, 1, 2, 1}),
     board_of({0, 0, 0, 0, 0, 0}, {0, 0, 2, 0, 0, 0}, 7, 0), 1},
    {"Awari, the capture stops at the first other count", 0, 0, 0,
     board_of({3, 0, 0, 0, 0, 0}, {0, 0, 1, 1, 4, 1}),
     board_of({0, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 5, 2}, 2, 0), 1},
    {"Awari, North captures in South's row", 0, 1, 1,
     board_of({0, 0, 0, 1, 2, 1}, {0, 4, 0, 0, 0, 0}),
     board_of({0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, 0, 7), 0},
    {"Awari, a last stone in the own row captures nothing", 0, 0, 4,
     board_of({0, 1, 2, 2, 3, 0}, {0, 0, 0, 0, 0, 0}),
     board_of({0, 2, 3, 3, 0, 0}, {0, 0, 0, 0, 0, 0}), 1},
    {"Awari, a count other than 2 or 3 captures nothing", 0, 1, 0,
     board_of({0, 0, 0, 0, 0, 3}, {1, 0, 0, 0, 0, 0}),
     board_of({0, 0, 0, 0, 0, 4}, {0, 0, 0, 0, 0, 0}), 0},
};

TEST_F(SearchBoardTest, EachMovePlaysAsTheRulesOfItsSetSay)
{
    for (const MoveCase &c : move_cases) {
        SCOPED_TRACE(c.what);
        set_root(c.before);
        int move = c.hole;
        // The rule set's function is called directly, without the choice getBestMove makes from
        // game_rules, which stays 0 from SetUp for all cases.
        int next = c.rules == 0 ? awari_doMove(c.side, &move) : mancala_doMove(c.side, &move);
        EXPECT_EQ(next, c.next);
        EXPECT_TRUE(same_board(boardStack[0], c.after))
            << "got " << text_of(boardStack[0]) << "\nwanted " << text_of(c.after);
        // A move changes the current board in place and leaves the level alone; pushing a copy
        // beforehand is the driver's work.
        EXPECT_EQ(idx, 0);
    }
}

TEST_F(SearchBoardTest, NoMoveEverSowsTheOtherSidesStore)
{
    for (int rules = 0; rules < 2; rules++) {
        for (int side = 0; side < 2; side++) {
            for (int hole = 0; hole < 6; hole++) {
                // Thirty stones go round more than twice under either rule set: a Mancala lap is
                // 13 places, an Awari lap 11 without the emptied hole. The other side's store is
                // therefore passed repeatedly.
                for (int stones = 1; stones <= 30; stones++) {
                    set_root(board_of({0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}));
                    boardStack[0].hole[side][hole] = (uint8_t)stones;
                    int move = hole;
                    rules == 0 ? awari_doMove(side, &move) : mancala_doMove(side, &move);
                    ASSERT_EQ(boardStack[0].store[side ^ 1], 0)
                        << "rules " << rules << " side " << side << " hole " << hole << " with "
                        << stones;
                }
            }
        }
    }
}

// ---- The end-of-game sweep and the evaluation ----

TEST_F(SearchBoardTest, TheSweepLeavesARunningGameAlone)
{
    // A single stone in each row is enough to keep the game running, even with stores of 20 and
    // 23.
    const SearchBoard running = board_of({0, 0, 0, 0, 0, 1}, {2, 0, 0, 0, 0, 0}, 20, 23);
    set_root(running);
    // The odd start value reveals a write: while the game runs, the winner must stay as the caller
    // set it.
    int winner = 7;
    EXPECT_EQ(checkAndFixWin(&winner), 0);
    EXPECT_EQ(winner, 7);
    EXPECT_TRUE(same_board(boardStack[0], running));
}

struct SweepCase {
    const char *what;
    SearchBoard before;
    SearchBoard after;
    // 1 for a won game, 2 for a draw; a running game gives 0, as the test above shows.
    int result;
    int winner; // 9: not written
};

TEST_F(SearchBoardTest, TheSweepGivesEachSideItsOwnStonesAndNamesTheWinner)
{
    // In the first case North's 1 + 2 + 2 stones go to its own store, 23 + 5 = 28 against 20. In
    // the draw, 20 + 4 meets 24. The last case has a store of 200, which read as a signed byte
    // would be -56 and lose to 10.
    const SweepCase cases[] = {
        {"South empty, North wins", board_of({0, 0, 0, 0, 0, 0}, {1, 0, 2, 0, 2, 0}, 20, 23),
         board_of({0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 20, 28), 1, 1},
        {"North empty, South wins", board_of({0, 9, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0}, 10, 18),
         board_of({0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 20, 18), 1, 0},
        {"South empty, drawn", board_of({0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 4}, 24, 20),
         board_of({0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 24, 24), 2, 9},
        {"both rows empty", board_of({0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 3, 5),
         board_of({0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 3, 5), 1, 1},
        {"stores compared as unsigned counts",
         board_of({0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 200, 10),
         board_of({0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 200, 10), 1, 0},
    };
    for (const SweepCase &c : cases) {
        SCOPED_TRACE(c.what);
        set_root(c.before);
        int winner = 9;
        EXPECT_EQ(checkAndFixWin(&winner), c.result);
        EXPECT_EQ(winner, c.winner);
        EXPECT_TRUE(same_board(boardStack[0], c.after)) << text_of(boardStack[0]);
    }
}

TEST_F(SearchBoardTest, TheEvaluationIsTheStoreDifferenceSeenFromEitherSide)
{
    // Both rows still hold a stone, so no sweep alters the stores and the result is plainly 14 -
    // 10 for North.
    set_root(board_of({1, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 1}, 10, 14));
    EXPECT_EQ(evalBoard(1), 4);
    EXPECT_EQ(evalBoard(0), -4);
    // Stores far apart: read as counts, the difference keeps its sign.
    set_root(board_of({1, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 1}, 200, 3));
    // Read as signed bytes the stores would give -56 - 3 = -59, turning a clear lead into a loss.
    EXPECT_EQ(evalBoard(0), 197);
    EXPECT_EQ(evalBoard(1), -197);
}

TEST_F(SearchBoardTest, TheEvaluationCountsTheSweptStones)
{
    // South's row is empty, so North's five stones count for North: 1 + 5 = 6 against 4, a lead of
    // 2.
    set_root(board_of({0, 0, 0, 0, 0, 0}, {2, 0, 3, 0, 0, 0}, 4, 1));
    EXPECT_EQ(evalBoard(1), 2);
    // The position is set again so that the second view also starts from unswept stones, whatever
    // the first evaluation did to the board.
    set_root(board_of({0, 0, 0, 0, 0, 0}, {2, 0, 3, 0, 0, 0}, 4, 1));
    EXPECT_EQ(evalBoard(0), -2);
}

// ---- The search on the game's board ----

// The game board of a position given in the search's holes.
void set_game_board(const SearchBoard &board, int rules)
{
    // Rules and pits are in place before initGame, which copies the pits to the root. The holes
    // are mapped back the same way, h to 5 - h and 11 - h. The stores of the given board are not
    // passed on, as the search starts with empty ones.
    MANCALA.game_rules = rules;
    for (int h = 0; h < 6; h++) {
        MANCALA.pits[5 - h] = board.hole[0][h];
        MANCALA.pits[11 - h] = board.hole[1][h];
    }
    initGame();
}

// A global because the driver's push callback takes no argument that could carry a counter. A test
// sets it to 0 before its search.
long long counted_pushes = 0;

// The stack's push, counted.
void counting_push(void)
{
    counted_pushes++;
    pushBoard();
}

TEST_F(SearchBoardTest, ASideWithoutStonesHasNoBestMove)
{
    for (int rules = 0; rules < 2; rules++) {
        set_game_board(board_of({0, 0, 0, 0, 0, 0}, {1, 2, 3, 0, 0, 4}), rules);
        // No move is reported as a null pointer, so a caller has to check before it reads the
        // hole.
        EXPECT_EQ(getBestMove(0, 3), nullptr);
        EXPECT_EQ(idx, 0);
        set_game_board(board_of({1, 2, 3, 0, 0, 4}, {0, 0, 0, 0, 0, 0}), rules);
        EXPECT_EQ(getBestMove(1, 3), nullptr);
    }
}

TEST_F(SearchBoardTest, LevelOneTakesTheLargestImmediateGainOfTheRulesInForce)
{
    // Hole 0 sows into the store (Mancala) or makes North's hole 5 hold 2 (Awari); hole 3 ends
    // in the empty hole 2 across from North's four stones (a Mancala capture of 5).
    const SearchBoard root = board_of({1, 0, 0, 1, 0, 0}, {0, 0, 0, 4, 0, 1});
    set_game_board(root, 0);
    // This check comes first because the comparisons below read through the returned pointer.
    ASSERT_NE(getBestMove(0, 1), nullptr);
    EXPECT_EQ(*getBestMove(0, 1), 0) << "Awari: 2 for hole 0, nothing for hole 3";
    set_game_board(root, 1);
    EXPECT_EQ(*getBestMove(0, 1), 3) << "Mancala: 1 for hole 0, 5 for hole 3";
    EXPECT_TRUE(same_board(boardStack[0], root)) << "the root board is searched, not changed";
    EXPECT_EQ(idx, 0);
}

TEST_F(SearchBoardTest, TheRootReplyIsSearchedAgainstTheBestAnswer)
{
    // Awari: level 1 takes North's two stones with hole 0, but level 2 sees North's answer
    // taking three back; hole 5 moves its stones along and gives nothing away.
    const SearchBoard root = board_of({1, 0, 0, 0, 0, 2}, {1, 0, 0, 0, 0, 1});
    set_game_board(root, 0);
    // At one move deep only the capture counts: South's stone makes North's hole 5 hold 2, a gain
    // of 2 against 0 for hole 5.
    EXPECT_EQ(*getBestMove(0, 1), 0);
    // North's hole 0 then adds a stone to South's hole 5, making 3, and takes them: 2 - 3 = -1.
    // After hole 5 is played instead, North can capture nothing, so 0 beats -1.
    EXPECT_EQ(*getBestMove(0, 2), 5);
}

TEST_F(SearchBoardTest, AMoveThatLeavesNoReplyIsEvaluatedAtOnce)
{
    // Mancala: South's only stone goes into its store, the extra turn finds South's row empty.
    set_game_board(board_of({1, 0, 0, 0, 0, 0}, {0, 0, 3, 0, 0, 0}), 1);
    counted_pushes = 0;
    // The driver is called directly, not through getBestMove, so that the counting push can take
    // the place of pushBoard.
    int *move =
        miniMax(counting_push, popBoard, getMoves, mancala_doMove, undoMove, evalBoard, 0, 10);
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(*move, 0);
    // With ten moves allowed, a single push shows that the line ended at the empty row and was not
    // searched further.
    EXPECT_EQ(counted_pushes, 1);
    EXPECT_EQ(idx, 0);
}

TEST_F(SearchBoardTest, ALevelOutsideOneToTwentyIsBroughtIntoRange)
{
    // Awari: South's stone and North's stone chase each other round the board, so every line
    // runs as deep as the search lets it.
    SearchBoard root = board_of({0, 1, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0});
    // A marker board with 238 in every place, which no position with two stones can produce. A
    // level that still holds it was never pushed to.
    SearchBoard untouched = board_of({0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE},
                                     {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}, 0xEE, 0xEE);
    // The last value is the lowest int, written as a sum because 2147483648 does not fit an int
    // before the minus applies.
    const int levels[] = {0, -3, -2147483647 - 1};
    for (int level : levels) {
        set_game_board(root, 0);
        for (int l = 1; l < SEARCH_LEVELS; l++) {
            boardStack[l] = untouched;
        }
        int *move = getBestMove(0, level);
        ASSERT_NE(move, nullptr) << "level " << level;
        EXPECT_EQ(*move, 1);
        // Level 1 overwritten and level 2 still marked together mean a depth of exactly one move.
        EXPECT_FALSE(same_board(boardStack[1], untouched)) << "level " << level;
        EXPECT_TRUE(same_board(boardStack[2], untouched)) << "level " << level << " as level 1";
        EXPECT_EQ(idx, 0);
    }
    const int deep_levels[] = {21, 25, 2147483647};
    for (int level : deep_levels) {
        set_game_board(root, 0);
        // Only level 20 needs the marker here. The root is level 0, so a search of 20 moves is the
        // first to write this board.
        boardStack[20] = untouched;
        int *move = getBestMove(0, level);
        ASSERT_NE(move, nullptr) << "level " << level;
        EXPECT_EQ(*move, 1);
        EXPECT_FALSE(same_board(boardStack[20], untouched)) << "level " << level << " as 20";
        EXPECT_EQ(idx, 0);
    }
}

// ---- The negamax driver on a board model of its own ----

// A made-up game tree: every node says who is to move there, its value for South, and the
// nodes its moves lead to.
struct TreeNode {
    // Side to move at the node, 0 for South and 1 for North. A child with the same side as its
    // parent stands for an extra turn.
    int to_move;
    int value; // for South; North sees its negation
    std::vector<int> children;
};

// The model lives in globals because the driver's callbacks are plain functions without a context
// argument. Nodes are named by their index in this vector, and node 0 is the root.
std::vector<TreeNode> tree;
std::vector<int> path;          // the nodes from the root to the current one
// The fixed size limits the trees: at most six moves per node and fewer than 32 moves in a line.
int lists[32][6];               // one move list per depth, as the game keeps them
int *list_rows[32][6];          // pointers into lists
std::vector<std::string> trace; // the callbacks' calls, when tracing
bool tracing = false;
int evaluations = 0;

void tree_push(void)
{
    // As in the real stack, a push copies the current position; the move that follows then
    // replaces the copy and leaves the parent entry alone.
    path.push_back(path.back());
    if (tracing) {
        trace.push_back("push");
    }
}

void tree_pop(void)
{
    path.pop_back();
    if (tracing) {
        trace.push_back("pop");
    }
}

int **tree_get_moves(int side, int *count)
{
    const TreeNode &node = tree[path.back()];
    // The driver must ask for the side that the last move returned, so a missed extra turn is
    // noticed here.
    EXPECT_EQ(side, node.to_move) << "moves asked for the wrong side at node " << path.back();
    // Each depth fills its own row, which keeps the parent's list usable while its children are
    // searched.
    int depth = (int)path.size() - 1;
    *count = (int)node.children.size();
    for (int k = 0; k < *count; k++) {
        list_rows[depth][k] = &lists[depth][k];
        lists[depth][k] = node.children[k];
    }
    // Null for an empty list matches what getMoves gives for an empty row.
    return *count == 0 ? nullptr : list_rows[depth];
}

int tree_do_move(int side, int *move)
{
    EXPECT_EQ(side, tree[path.back()].to_move) << "played for the wrong side";
    // A move is simply the number of the child node, so playing it puts that node on top of the
    // path.
    path.back() = *move;
    if (tracing) {
        trace.push_back("do " + std::to_string(side) + " " + std::to_string(*move));
    }
    // Returning the child's side to move is how the model passes the turn or grants another one.
    return tree[*move].to_move;
}

// Nothing is put back here, because the pop that follows drops the changed entry. The call is only
// recorded.
void tree_undo_move(int side, int *move)
{
    if (tracing) {
        trace.push_back("undo " + std::to_string(side) + " " + std::to_string(*move));
    }
}

int tree_eval(int side)
{
    evaluations++;
    int value = tree[path.back()].value;
    if (tracing) {
        trace.push_back("eval " + std::to_string(side));
    }
    // Values are stored for South, so North gets the negation: a node worth -6 is worth 6 to
    // North.
    return side == 0 ? value : -value;
}

class DriverTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        tree.clear();
        // The path holds just node 0, which makes the root depth 0 in tree_get_moves.
        path.assign(1, 0);
        trace.clear();
        tracing = false;
        evaluations = 0;
    }

    // The node chosen at the root of the tree, -1 for none.
    static int search(int depth)
    {
        int *move = miniMax(tree_push, tree_pop, tree_get_moves, tree_do_move, tree_undo_move,
                            tree_eval, tree[0].to_move, depth);
        EXPECT_EQ(path.size(), 1u) << "every push has its pop";
        // The returned pointer leads into the root's row of lists, so the number is copied out
        // before another search can overwrite it.
        return move == nullptr ? -1 : *move;
    }
};

// The k-th value of rand after srand(seed).
int rand_after(unsigned seed, int k)
{
    // This reseeds the shared generator, so a caller must draw its own number first. With k = 0
    // the first value of the series is returned.
    srand(seed);
    int value = 0;
    for (int i = 0; i <= k; i++) {
        value = rand();
    }
    return value;
}

TEST_F(DriverTest, LevelOneEvaluatesEachMoveOnceForTheMover)
{
    // The three moves lead on to node 4, worth 50, so a search that went past level 1 would give
    // itself away. The best of 2, 7 and -1 is node 2.
    tree = {{0, 0, {1, 2, 3}}, {1, 2, {4}}, {1, 7, {4}}, {1, -1, {4}}, {0, 50, {}}};
    tracing = true;
    EXPECT_EQ(search(1), 2);
    EXPECT_EQ(evaluations, 3);
    // The evaluation is asked for side 0 although node 1 has North to move: a leaf is judged for
    // the side that just moved.
    const std::vector<std::string> first = {"push", "do 0 1", "eval 0", "undo 0 1", "pop"};
    EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + 5), first);
}

TEST_F(DriverTest, NorthAtTheRootMaximisesItsOwnView)
{
    // North sees the three moves as 2, -5 and 6, so it picks node 3, the one worst for South.
    tree = {{1, 0, {1, 2, 3}}, {0, -2, {}}, {0, 5, {}}, {0, -6, {}}};
    EXPECT_EQ(search(1), 3);
}

TEST_F(DriverTest, AReplyIsSeenFromTheOtherSideAndNegated)
{
    // Node 1 looks best at once, but North's reply 3 takes it back; node 2 is safe.
    tree = {{0, 0, {1, 2}}, {1, 10, {3, 4}}, {1, 0, {5, 6}}, {0, -3, {}},
            {0, 5, {}},     {0, 1, {}},      {0, 2, {}}};
    EXPECT_EQ(search(1), 1);
    // North answers node 1 with node 3, leaving South -3, and node 2 with node 5, leaving South 1.
    // At one move deep, 10 against 0 had favoured node 1.
    EXPECT_EQ(search(2), 2);
}

TEST_F(DriverTest, AnExtraTurnTakesTheSameSidesBestFollowUpWithoutNegation)
{
    // Node 1 gives South another turn, worth up to 9; node 2 passes the turn, worth 6 at best.
    tree = {{0, 0, {1, 2}}, {0, 0, {3, 4}}, {1, 0, {5, 6}}, {1, 4, {}},
            {1, 9, {}},     {0, 6, {}},     {0, 8, {}}};
    // Negating after the extra turn would make node 1 worth -9 and lose to node 2, where North
    // holds South to 6.
    EXPECT_EQ(search(2), 1);
    // Made worth 5 at most, the extra turn loses to node 2's 6.
    tree[4].value = 5;
    EXPECT_EQ(search(2), 2);
}

TEST_F(DriverTest, ALineEndsWhereTheSideToMoveHasNoMove)
{
    // Node 1 leaves North without a move: its own value counts, however deep the search.
    tree = {{0, 0, {1, 2}}, {1, 3, {}}, {1, 0, {3}}, {0, 0, {4}}, {1, 1, {5}}, {0, 2, {}}};
    tracing = true;
    // Six moves are more than the tree has. Node 1 stays at 3, while the line through node 2 ends
    // at node 5 with 2.
    EXPECT_EQ(search(6), 1);
    int node1_evals = 0;
    // The bound is written as k + 1 so that the entry after k exists, and so that an empty trace
    // does not make the unsigned size wrap round.
    for (size_t k = 0; k + 1 < trace.size(); k++) {
        if (trace[k] == "do 0 1") {
            EXPECT_EQ(trace[k + 1], "eval 0") << "evaluated at once, for the mover";
            node1_evals++;
        }
    }
    EXPECT_EQ(node1_evals, 1);
}

TEST_F(DriverTest, DepthCountsEveryMovePlayedExtraTurnsIncluded)
{
    // A single line of four moves, the second an extra turn for North.
    tree = {{0, 0, {1}}, {1, 0, {2}}, {1, 0, {3}}, {0, 0, {4}}, {1, 0, {}}};
    for (int depth = 1; depth <= 4; depth++) {
        path.assign(1, 0);
        trace.clear();
        tracing = true;
        search(depth);
        int deepest = 0;
        int open = 0;
        for (const std::string &call : trace) {
            // Pushes less pops give the number of moves played at that moment, and the highest
            // such number is the depth really reached.
            open += call == "push" ? 1 : call == "pop" ? -1 : 0;
            deepest = std::max(deepest, open);
        }
        EXPECT_EQ(deepest, depth);
    }
}

TEST_F(DriverTest, ASideWithoutMovesAtTheRootGetsNoChoice)
{
    tree = {{0, 0, {}}};
    tracing = true;
    EXPECT_EQ(search(3), -1);
    EXPECT_TRUE(trace.empty()) << "nothing pushed, played or evaluated";
}

struct CoinCase {
    const char *what;
    std::vector<int> values; // of the root's moves, for South
    // How many times rand is called: once for each later move that equals the best so far. In 4,
    // 6, 4, 6 only the last one does, since the second 4 is already worse than 6.
    int tosses;
};

TEST_F(DriverTest, EqualRootValuesAreDecidedByTheLowestBitOfRand)
{
    const CoinCase cases[] = {
        {"two equal", {4, 4}, 1},
        {"three equal", {4, 4, 4}, 2},
        {"a better one between", {4, 6, 4, 6}, 1},
        {"a worse one between", {4, 1, 4}, 1},
        {"a single move", {4}, 0},
        {"all different", {1, 3, 2}, 0},
    };
    for (const CoinCase &c : cases) {
        tree.assign(1, {0, 0, {}});
        for (int value : c.values) {
            // The size before the push is the index the new node is about to get, so the child is
            // entered before it exists.
            tree[0].children.push_back((int)tree.size());
            tree.push_back({1, value, {}});
        }
        for (unsigned seed = 1; seed <= 8; seed++) {
            SCOPED_TRACE(std::string(c.what) + ", seed " + std::to_string(seed));
            // Replay the driver's rule with the same rand series.
            srand(seed);
            int expected = -1;
            int best = -2147483647;
            for (size_t k = 0; k < c.values.size(); k++) {
                // The order of the conditions matters: rand is drawn only on a tie, so this replay
                // uses up the series at the same points as the driver.
                if (c.values[k] > best || (c.values[k] == best && (rand() & 1))) {
                    best = c.values[k];
                    expected = tree[0].children[k];
                }
            }
            srand(seed);
            path.assign(1, 0);
            EXPECT_EQ(search(1), expected);
            // Drawn before the comparison, because rand_after seeds again. After t tosses the next
            // number is the value at index t, so an extra or absent toss shifts it.
            int next = rand();
            EXPECT_EQ(next, rand_after(seed, c.tosses)) << "tosses made";
        }
    }
}

TEST_F(DriverTest, EqualRootValuesGoEitherWay)
{
    tree = {{0, 0, {1, 2}}, {1, 4, {}}, {1, 4, {}}};
    // Indexed by the chosen node, so slot 0, the root, stays unused.
    bool seen[3] = {false, false, false};
    for (unsigned seed = 1; seed <= 32; seed++) {
        srand(seed);
        seen[search(1)] = true;
    }
    EXPECT_TRUE(seen[1]);
    EXPECT_TRUE(seen[2]);
}

TEST_F(DriverTest, EqualValuesBelowTheRootTossNoCoin)
{
    // One root move; below it every reply is worth the same.
    tree = {{0, 0, {1}}, {1, 0, {2, 3, 4}}, {0, 2, {5, 6}}, {0, 2, {7, 8}}, {0, 2, {}},
            {1, 1, {}},  {1, 1, {}},        {1, 1, {}},     {1, 1, {}}};
    for (unsigned seed = 1; seed <= 4; seed++) {
        srand(seed);
        path.assign(1, 0);
        EXPECT_EQ(search(3), 1);
        int next = rand();
        // Index 0 means that the first number after seeding is still to come, so the search drew
        // none at all.
        EXPECT_EQ(next, rand_after(seed, 0)) << "seed " << seed;
    }
}

} // namespace
