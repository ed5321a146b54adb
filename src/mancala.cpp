// The search's board: a stack of compact boards, per-level move lists, moves and evaluation.
#include "mancala.h"

#include "minimax.h"
#include "psp_global.h"

SearchBoard boardStack[SEARCH_LEVELS];
int idx;
int possibleMoveTable[SEARCH_LEVELS][6];
int *possibleMove[SEARCH_LEVELS][6];

namespace
{

constexpr int MAX_DEPTH = SEARCH_LEVELS - 1; // one board per ply above the root

// The board every operation of the search reads and changes.
inline SearchBoard &loc_current(void)
{
    return boardStack[idx];
}

// The stones in a side's six holes.
int loc_row_sum(const SearchBoard &board, int side)
{
    int sum = 0;
    for (uint8_t count : board.hole[side]) {
        sum += count;
    }
    return sum;
}

// Moves a side's remaining stones into its own store and empties its holes.
void loc_sweep_row(SearchBoard &board, int side, int sum)
{
    board.store[side] = (uint8_t)(board.store[side] + sum);
    for (uint8_t &count : board.hole[side]) {
        count = 0;
    }
}

// Mancala: the last stone in an empty hole of the mover's row takes it and the opposite hole.
void loc_mancala_capture(SearchBoard &board, int side, int hole)
{
    uint8_t &opposite = board.hole[side ^ 1][5 - hole];
    if (board.hole[side][hole] != 1 || opposite == 0) {
        return;
    }
    board.store[side] = (uint8_t)(board.store[side] + opposite + 1);
    board.hole[side][hole] = 0;
    opposite = 0;
}

// Awari: from the last stone back towards the opponent's hole 5, takes every hole of 2 or 3.
void loc_awari_capture(SearchBoard &board, int side, int hole)
{
    uint8_t *row = board.hole[side ^ 1];
    for (; hole <= 5 && (row[hole] == 2 || row[hole] == 3); hole++) {
        board.store[side] = (uint8_t)(board.store[side] + row[hole]);
        row[hole] = 0;
    }
}

// A depth outside 1..20 is brought into range: the stack holds one board per ply, 20 at most.
int loc_clamp_depth(int depth)
{
    if (depth < 1) {
        return 1;
    }
    return depth > MAX_DEPTH ? MAX_DEPTH : depth;
}

} // namespace

void pushBoard(void)
{
    idx++;
    boardStack[idx] = boardStack[idx - 1];
}

void popBoard(void)
{
    idx--;
}

int **getMoves(int side, int *count)
{
    const uint8_t *row = loc_current().hole[side];
    int *const *list = possibleMove[idx];
    int found = 0;
    for (int hole = 0; hole < 6; hole++) {
        if (row[hole] != 0) {
            *list[found++] = hole;
        }
    }
    *count = found;
    return found != 0 ? possibleMove[idx] : nullptr;
}

void undoMove(int side, int *move)
{
    (void)side;
    (void)move;
}

int mancala_doMove(int side, int *move)
{
    SearchBoard &board = loc_current();
    int hole = *move;
    int stones = board.hole[side][hole];
    board.hole[side][hole] = 0;
    int row = side;
    while (stones > 0) {
        if (--hole < 0) {
            if (row == side) {
                board.store[side]++;
                if (--stones == 0) {
                    return side; // the last stone in the own store: another turn
                }
            }
            row ^= 1;
            hole = 5;
        }
        board.hole[row][hole]++;
        stones--;
    }
    if (row == side) {
        loc_mancala_capture(board, side, hole);
    }
    return side ^ 1;
}

int awari_doMove(int side, int *move)
{
    SearchBoard &board = loc_current();
    int origin = *move;
    int stones = board.hole[side][origin];
    board.hole[side][origin] = 0;
    int row = side;
    int hole = origin;
    while (stones > 0) {
        if (--hole < 0) {
            row ^= 1;
            hole = 5;
        }
        if (row == side && hole == origin) {
            continue; // the emptied hole is passed over
        }
        board.hole[row][hole]++;
        stones--;
    }
    if (row != side) {
        loc_awari_capture(board, side, hole);
    }
    return side ^ 1;
}

int checkAndFixWin(int *winner)
{
    SearchBoard &board = loc_current();
    int south = loc_row_sum(board, 0);
    int north = loc_row_sum(board, 1);
    if (south != 0 && north != 0) {
        return 0;
    }
    loc_sweep_row(board, 0, south);
    loc_sweep_row(board, 1, north);
    if (board.store[0] == board.store[1]) {
        return 2;
    }
    *winner = board.store[0] > board.store[1] ? 0 : 1;
    return 1;
}

int evalBoard(int side)
{
    int winner;
    checkAndFixWin(&winner);
    const SearchBoard &board = loc_current();
    return (int)board.store[side] - (int)board.store[side ^ 1];
}

int *getBestMove(int side, int depth)
{
    minimax_do_move_f doMove = MANCALA.game_rules == 0 ? awari_doMove : mancala_doMove;
    return miniMax(pushBoard, popBoard, getMoves, doMove, undoMove, evalBoard, side,
                   loc_clamp_depth(depth));
}

void initGame(void)
{
    for (int level = 0; level < SEARCH_LEVELS; level++) {
        for (int k = 0; k < 6; k++) {
            possibleMove[level][k] = &possibleMoveTable[level][k];
        }
    }
    idx = 0;
    SearchBoard &board = boardStack[0];
    board.store[0] = 0;
    board.store[1] = 0;
    for (int hole = 0; hole < 6; hole++) {
        board.hole[0][hole] = (uint8_t)MANCALA.pits[5 - hole];
        board.hole[1][hole] = (uint8_t)MANCALA.pits[11 - hole];
    }
}
