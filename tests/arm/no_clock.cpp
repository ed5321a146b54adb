// The clock control for the programs that run the search and the settings reader alone: they
// have no register page, and nothing they run sets the clock, so a call is a fault. Their files
// lie in the working folder under their own names, as on a machine that says nothing of places;
// they write none of the game's files, so a written file handed to the machine is a fault.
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

const char *platform_file_path(const char *name, int for_writing)
{
    (void)for_writing;
    return name;
}
