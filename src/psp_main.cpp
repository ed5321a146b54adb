// The program's entry: map the system registers, then start the game.
#include "cpulcd.h"
#include "psp_mancala.h"

int main(int argc, char **argv)
{
    cpulcd_init();
    return SDL_main(argc, argv);
}
