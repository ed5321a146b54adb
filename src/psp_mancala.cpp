// The game screen, the game loop and the start routine.
#include "psp_mancala.h"

#include "psp_global.h"
#include "psp_menu.h"
#include "psp_play.h"
#include "psp_sdl.h"
#include "sdl_joy.h"

#include <stdio.h>
#include <stdlib.h>

namespace
{

// The game screen is due when the first menu is left.
constexpr int BOARD_DIRTY_AT_START = 1;

} // namespace

int psp_mancala_board_dirty = BOARD_DIRTY_AT_START;

namespace
{

// 1 while the game-over prompt stands on the screen, waiting for a button.
int loc_game_over_prompt = 0;

// Draws the game screen and shows it.
void loc_show_game_screen(void)
{
    psp_mancala_refresh_screen();
    psp_sdl_flip();
}

// The screenshot the menu asked for: the game screen in both buffers, then the file.
void loc_take_screenshot(void)
{
    MANCALA.screenshot_request = 0;
    loc_show_game_screen();
    loc_show_game_screen();
    psp_sdl_save_screenshot();
}

// One computer move, shown; in computer-against-computer play the sides take turns.
void loc_computer_turn(void)
{
    if (psp_play_computer_move()) {
        loc_show_game_screen();
        if (MANCALA.game_mode == 2) {
            MANCALA.computer_side = MANCALA.computer_side == 0 ? 1 : 0;
        }
    }
}

// Acts on one button of the game screen.
void loc_dispatch(int button)
{
    switch (button) {
    case GP2X_START:
        psp_main_menu();
        psp_mancala_board_dirty = 1;
        break;
    case GP2X_B:
        psp_mancala_play();
        break;
    case GP2X_LEFT:
        psp_mancala_mancala_left();
        break;
    case GP2X_RIGHT:
        psp_mancala_mancala_right();
        break;
    default:
        break;
    }
}

} // namespace

void psp_mancala_new_game(void)
{
    psp_global_reset();
    psp_play_reset();
}

int psp_mancala_is_computer_move(void)
{
    if (MANCALA.game_over != 0) {
        return 0;
    }
    if (MANCALA.game_mode == 0) {
        return MANCALA.computer_side == MANCALA.side_to_move;
    }
    return MANCALA.game_mode == 2;
}

void psp_mancala_mancala_left(void)
{
    int32_t &cursor = MANCALA.cursor[MANCALA.side_to_move];
    cursor = cursor > 0 ? cursor - 1 : 5;
    psp_mancala_board_dirty = 1;
}

void psp_mancala_mancala_right(void)
{
    int32_t &cursor = MANCALA.cursor[MANCALA.side_to_move];
    cursor = cursor < 5 ? cursor + 1 : 0;
    psp_mancala_board_dirty = 1;
}

void psp_mancala_resign_game(void)
{
    if (MANCALA.game_over == 0) {
        MANCALA.game_over = 2;
    }
}

void psp_mancala_play(void)
{
    if (MANCALA.game_over != 0) {
        return;
    }
    psp_play_player_move();
    psp_mancala_board_dirty = 1;
}

void psp_mancala_game_over(void)
{
    if (MANCALA.game_over == 1) {
        psp_mancala_refresh_screen(); // already settled: every later pass only redraws
        return;
    }
    psp_play_compute_final_score();
    // The prompt stays in view, over the settled board, until the next button.
    MANCALA.game_over = 1;
    psp_mancala_refresh_screen();
    int color = psp_sdl_rgb(160, 32, 112);
    psp_sdl_print(200, 180, "Game over press X", color);
    psp_sdl_print(200, 190, "to continue ...", color);
    psp_sdl_flip();
    loc_game_over_prompt = 1;
}

void psp_mancala_main_loop(void)
{
    psp_main_menu();
    for (;;) {
        if (MANCALA.screenshot_request) {
            loc_take_screenshot();
        }
        if (psp_mancala_board_dirty) {
            psp_mancala_board_dirty = 0;
            loc_show_game_screen();
        }
        if (psp_mancala_is_computer_move()) {
            loc_computer_turn();
        }
        if (psp_play_is_game_over()) {
            psp_mancala_game_over();
        }
        if (psp_mancala_board_dirty) {
            continue;
        }
        int button = GetJoyEvent();
        if (loc_game_over_prompt) {
            loc_game_over_prompt = 0;
            psp_mancala_board_dirty = 1;
        }
        loc_dispatch(button);
    }
}

void psp_mancala_reset_loop(void)
{
    psp_mancala_board_dirty = BOARD_DIRTY_AT_START;
    loc_game_over_prompt = 0;
}

int SDL_main(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    if (!psp_sdl_init()) {
        fprintf(stderr, "unable to open the screen: %s\n", SDL_GetError());
        exit(1);
    }
    psp_global_init();
    psp_play_init();
    psp_mancala_main_loop();
    return 0;
}

// ---- Game screen drawing ----

namespace
{

constexpr int PIT_SIZE = 50;     // side of a pit's cell on the board
constexpr int BOARD_X = 10;      // left edge of the two rows of pits
constexpr int BOARD_Y = 56;      // top of North's row; South's row lies one pit lower
constexpr int ARROW_CENTRE = 25; // an arrow is centred this far right of its pit's left edge

// The pile of one pit over its empty-pit sprite, with the cell's corner at (x, y).
void loc_draw_pit(int x, int y, int stones)
{
    psp_sdl_blit_stone_xy(x, y, 0);
    psp_sdl_blit_stone_xy(x, y, stones);
}

// North's row, pit 11 at the left to pit 6 at the right, then South's, pit 0 to pit 5.
void loc_draw_pits(void)
{
    for (int i = 0; i < 6; i++) {
        loc_draw_pit(BOARD_X + PIT_SIZE * i, BOARD_Y, MANCALA.pits[11 - i]);
    }
    for (int i = 0; i < 6; i++) {
        loc_draw_pit(BOARD_X + PIT_SIZE * i, BOARD_Y + PIT_SIZE, MANCALA.pits[i]);
    }
}

// The first status line: who plays whom.
const char *loc_mode_text(void)
{
    switch (MANCALA.game_mode) {
    case 0:
        return "Human vs GP2X";
    case 1:
        return "Human vs Human";
    default:
        return "GP2X vs GP2X";
    }
}

// The second status line: the game is over, or the computer is thinking, or nothing.
void loc_print_state(void)
{
    if (MANCALA.game_over != 0) {
        psp_sdl_print(10, 20, "GAME OVER !", psp_sdl_rgb(112, 32, 10));
    } else if (psp_mancala_is_computer_move()) {
        psp_sdl_print(10, 20, "GP2X Thinking", psp_sdl_rgb(160, 32, 112));
    }
}

// The third status line: whose turn it is, North in black and South in white.
void loc_print_side_to_move(void)
{
    if (MANCALA.side_to_move == 1) {
        psp_sdl_print(10, 30, "North to play", psp_sdl_rgb(0, 0, 0));
    } else {
        psp_sdl_print(10, 30, "South to play", psp_sdl_rgb(255, 255, 255));
    }
}

// The score line under the board: North's store first.
void loc_print_score(void)
{
    char text[48];
    snprintf(text, sizeof(text), "North %02d South %02d", (int)MANCALA.score[1],
             (int)MANCALA.score[0]);
    psp_sdl_print(10, 180, text, psp_sdl_rgb(0, 0, 0));
}

} // namespace

void psp_mancala_refresh_screen(void)
{
    psp_mancala_display_board();
    psp_mancala_display_status();
}

// Board image, frame, the twelve pits, both cursor arrows, and the frame's left line again.
void psp_mancala_display_board(void)
{
    int frame = MANCALA.frame_color;
    psp_sdl_blit_board();
    psp_sdl_draw_rectangle(BOARD_X, BOARD_Y - 1, 6 * PIT_SIZE, 2 * PIT_SIZE + 1, frame, 0);
    loc_draw_pits();
    psp_sdl_blit_arrow_xy(PIT_SIZE * MANCALA.cursor[1] + ARROW_CENTRE, BOARD_Y, 0);
    psp_sdl_blit_arrow_xy(PIT_SIZE * MANCALA.cursor[0] + ARROW_CENTRE, BOARD_Y + 2 * PIT_SIZE, 1);
    // The sprites of the first column cover the frame's left line: draw it again.
    psp_sdl_draw_rectangle(BOARD_X, BOARD_Y, 0, 2 * PIT_SIZE, frame, 0);
}

// Mode, game state, side to move and the score, in plain text over the board.
void psp_mancala_display_status(void)
{
    psp_sdl_print(10, 10, loc_mode_text(), psp_sdl_rgb(112, 32, 10));
    loc_print_state();
    loc_print_side_to_move();
    loc_print_score();
}
