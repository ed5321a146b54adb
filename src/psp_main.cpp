// The program's entry: the machine's start-up, the system registers, then the game.
#include "cpulcd.h"
#include "platform.h"
#include "psp_mancala.h"

int main(int argc, char **argv)
{
    platform_start();
    cpulcd_init();
    return SDL_main(argc, argv);
}
