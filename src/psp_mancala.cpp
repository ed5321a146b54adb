// The game screen, the game loop and the start routine.
#include "psp_mancala.h"

#include "psp_global.h"
#include "psp_menu.h"
#include "psp_play.h"
#include "psp_sdl.h"
#include "sdl_joy.h"

#include <stdio.h>
#include <stdlib.h>

int psp_mancala_board_dirty = 1;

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
    if (MANCALA.game_over != 1) {
        psp_play_compute_final_score();
    }
    psp_mancala_refresh_screen();
    if (MANCALA.game_over == 1) {
        return;
    }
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

// ---- Game screen drawing: placeholder until the screen module lands ----

void psp_mancala_refresh_screen(void)
{
    psp_mancala_display_board();
    psp_mancala_display_status();
}

void psp_mancala_display_board(void) {}

void psp_mancala_display_status(void) {}
