// The clock control for the programs that run the search and the settings reader alone: they
// have no register page, and nothing they run sets the clock, so a call is a fault.
#include "cpulcd.h"

#include <stdio.h>
#include <stdlib.h>

void set_speed_clock(int mhz)
{
    fprintf(stderr, "set_speed_clock(%d): no clock here\n", mhz);
    abort();
}
