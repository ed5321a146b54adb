// Times one redraw of the game screen plus flip, with the real artwork and piles up to 30 stones.
//     mancala_screen_bench GAME_DIR [PICTURE.png]   (GAME_DIR holds images/, e.g. build/test/game)
#include "psp_global.h"
#include "psp_mancala.h"
#include "psp_sdl.h"

#include <algorithm>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>
#include <vector>

// Monotonic time in milliseconds.
static double now_ms(void)
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int main(int argc, char **argv)
{
    if (argc < 2 || chdir(argv[1]) != 0) {
        fprintf(stderr, "usage: mancala_screen_bench GAME_DIR [PICTURE.png]\n");
        return 1;
    }
    if (!psp_sdl_init()) {
        fprintf(stderr, "no screen\n");
        return 1;
    }
    const int counts[12] = {0, 1, 2, 5, 9, 10, 11, 15, 20, 25, 29, 30};
    for (int i = 0; i < 12; i++) {
        MANCALA.pits[i] = counts[i];
    }
    MANCALA.score[0] = 7;
    MANCALA.score[1] = 12;
    MANCALA.cursor[0] = 2;
    MANCALA.cursor[1] = 4;
    MANCALA.game_mode = 0;
    MANCALA.computer_side = 1;
    MANCALA.side_to_move = 1;
    MANCALA.frame_color = psp_sdl_rgb(255, 255, 255);
    psp_mancala_refresh_screen(); // loads the artwork
    psp_sdl_flip();
    psp_mancala_refresh_screen();
    if (argc > 2) {
        psp_sdl_save_png(argv[2]);
    }
    std::vector<double> times;
    for (int run = 0; run < 500; run++) {
        double start = now_ms();
        psp_mancala_refresh_screen();
        psp_sdl_flip();
        times.push_back(now_ms() - start);
    }
    std::sort(times.begin(), times.end());
    printf("refresh+flip over %zu runs: median %.3f ms, min %.3f ms, p90 %.3f ms\n", times.size(),
           times[times.size() / 2], times[0], times[times.size() * 9 / 10]);
    return 0;
}
