// The game kept between runs: the game in progress, its history and the player's choices that the
// settings file does not hold (the counts, the volume, the window's size), in ./mancala.state
// beside the settings.
#pragma once

// Writes the game as it stands to the kept game's file, whole; 0 when written, 1 when not (said in
// one line on standard error). After every move, take-back, new game, resignation, change applied
// in the menu, change of the counts or the volume, and on the way out.
int game_keep_write(void);
// Brings back the kept game over the fresh one of start-up: its settings, board, history, counts,
// volume and window size. 1 when it came back; 0 when there is none (silently) or it is not a valid
// kept game (said in one line on standard error, the file left as it is, the fresh game kept).
// SDL_main.
int game_keep_read(void);
