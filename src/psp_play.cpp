// The rules: legality, game end and settlement, sowing and capture, and the computer's turn.
#include "psp_play.h"

// ---- Legality, game end, sowing and capture (placeholder until the rules land) ----

int psp_play_is_game_over(void)
{
    return 0;
}

void psp_play_compute_final_score(void)
{
}

int psp_play_player_move(void)
{
    return 0;
}

void psp_play_init_all(int reset)
{
    (void)reset;
}

void psp_play_init(void)
{
    psp_play_init_all(0);
}

void psp_play_reset(void)
{
    psp_play_init_all(1);
}

// ---- The computer's turn (placeholder until the search lands) ----

int psp_play_computer_move(void)
{
    return 0;
}

int psp_ai_get_best_move(void)
{
    return 0;
}
