// The computer's pruned search: the full-width search's choice and coin tosses, far fewer nodes.
#pragma once

// Boards pushed by the last search; the bench and the tests read it.
extern long long alphabeta_nodes;
// The chosen move's value for the side to move in the last search (0 when it had no move).
extern int alphabeta_value;

// The move the full-width search (getBestMove) chooses for the side, searched depth plies
// (brought into 1..20), with the same calls of rand; null when the side has no move. Works on
// the current search board, as getBestMove does; the computer's turn.
int *alphabeta_get_best_move(int side, int depth);
