// The clock control for the programs that run the search and the settings reader alone: they
// have no register page, and nothing they run sets the clock, so a call is a fault. Nor do they
// write the game's files: a written file handed to the machine is a fault as well.
#include "cpulcd.h"
#include "platform.h"

#include <stdio.h>
#include <stdlib.h>

void set_speed_clock(int mhz)
{
    fprintf(stderr, "set_speed_clock(%d): no clock here\n", mhz);
    abort();
}

void platform_file_kept(const char *path)
{
    fprintf(stderr, "platform_file_kept(%s): no files kept here\n", path);
    abort();
}
