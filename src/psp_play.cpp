// The rules (placeholder until the rules land).
#include "psp_play.h"

int psp_play_is_game_over(void)
{
    return 0;
}
void psp_play_compute_final_score(void) {}
int psp_play_player_move(void)
{
    return 0;
}
int psp_play_computer_move(void)
{
    return 0;
}
int psp_ai_get_best_move(void)
{
    return 0;
}
void psp_play_init_all(int) {}
void psp_play_init(void)
{
    psp_play_init_all(0);
}
void psp_play_reset(void)
{
    psp_play_init_all(1);
}
