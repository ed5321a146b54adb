// The game screen, the game loop and the start routine.
#pragma once

// 1 when the game screen must be redrawn; owned by the game loop.
extern int psp_mancala_board_dirty;
// 1 while the pits' counts are shown on the board; R on the game screen, for as long as the
// program runs.
extern int psp_mancala_counts_shown;

// Starts a new game on the current settings; menu actions.
void psp_mancala_new_game(void);
// 1 when the computer is to move; the game loop and the status line.
int psp_mancala_is_computer_move(void);
// Moves the cursor of the side to move one column left, wrapping; the Left button.
void psp_mancala_mancala_left(void);
// Moves the cursor of the side to move one column right, wrapping; the Right button.
void psp_mancala_mancala_right(void);
// Resigns a running game, which a take-back can undo; the menu's "Resign game".
void psp_mancala_resign_game(void);
// Takes back the last move (against the computer, back to before the human's last move) or a
// resignation, redrawn; the computer's next move then waits for a button. 1 when something was
// taken back, 0 at the start of a game. The L button.
int psp_mancala_take_back(void);
// Shows or hides the pits' counts; the R button.
void psp_mancala_toggle_counts(void);

// Plays the pit under the cursor of the side to move; the B button.
void psp_mancala_play(void);
// Settles a finished game once and shows that it is over; the game loop.
void psp_mancala_game_over(void);
// The endless game loop; never returns.
void psp_mancala_main_loop(void);
// The game's start routine, called by main; never returns.
int SDL_main(int argc, char **argv);

// Redraws the whole game screen into the back buffer, without flipping; the loop and the rules.
void psp_mancala_refresh_screen(void);
// Board image, frame, pits and cursor arrows into the back buffer.
void psp_mancala_display_board(void);
// The four status lines into the back buffer.
void psp_mancala_display_status(void);
