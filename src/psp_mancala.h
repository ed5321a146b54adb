// The game screen, the game loop and the start routine.
#pragma once

// 1 when the game screen must be redrawn; owned by the game loop.
extern int psp_mancala_board_dirty;

// Starts a new game on the current settings; menu actions.
void psp_mancala_new_game(void);
// 1 when the computer is to move; the game loop and the status line.
int psp_mancala_is_computer_move(void);
// Moves the cursor of the side to move one column left, wrapping; the Left button.
void psp_mancala_mancala_left(void);
// Moves the cursor of the side to move one column right, wrapping; the Right button.
void psp_mancala_mancala_right(void);
// Resigns a running game; the menu's "Resign game".
void psp_mancala_resign_game(void);

// Plays the pit under the cursor of the side to move; the B button.
void psp_mancala_play(void);
// Settles a finished game once and shows that it is over; the game loop.
void psp_mancala_game_over(void);
// The endless game loop; never returns.
void psp_mancala_main_loop(void);
// Sets the loop's redraw and prompt state back to that of the start of the process; the tests.
void psp_mancala_reset_loop(void);
// The game's start routine, called by main; never returns.
int SDL_main(int argc, char **argv);

// Redraws the whole game screen into the back buffer, without flipping; the loop and the rules.
void psp_mancala_refresh_screen(void);
// Board image, frame, pits and cursor arrows into the back buffer.
void psp_mancala_display_board(void);
// The four status lines into the back buffer.
void psp_mancala_display_status(void);
