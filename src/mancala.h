// The search's board: a stack of compact boards, per-level move lists, moves and evaluation.
#pragma once

#include <cstdint>

// One position of the search; hole h of a side lies h + 1 steps before that side's store. Two
// unused bytes round it up to two aligned words, so that a board is copied a word at a time.
typedef struct alignas(8) SearchBoard {
    uint8_t hole[2][6];
    uint8_t store[2];
    uint8_t unused[2];
} SearchBoard;

static_assert(sizeof(SearchBoard) == 16, "a search board is 14 counts in two words");

constexpr int SEARCH_LEVELS = 21; // boards 0..20, so at most 20 plies

extern SearchBoard boardStack[SEARCH_LEVELS];
extern int idx;
extern int possibleMoveTable[SEARCH_LEVELS][6];
extern int *possibleMove[SEARCH_LEVELS][6];

// Stack and move lists, handed to the search driver as callbacks (tests use them too).
void pushBoard(void);
void popBoard(void);
int **getMoves(int side, int *count);
void undoMove(int side, int *move);
int evalBoard(int side);

// Plays a move on the current board under the Mancala rules; returns the side to move next.
int mancala_doMove(int side, int *move);
// Plays a move on the current board under the Awari rules; returns the other side.
int awari_doMove(int side, int *move);
// End-of-game sweep: 0 while both sides have stones, 1 with a winner, 2 when drawn.
int checkAndFixWin(int *winner);
// The chosen move for the side, searched depth plies (brought into 1..20), or null when the side
// has no move; the computer's turn.
int *getBestMove(int side, int depth);
// Prepares the move lists and copies the game's board into board 0; the computer's turn.
void initGame(void);
