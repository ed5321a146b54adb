// Clock control: the CPU clock and the display clock divider, through the system registers.
#pragma once

#include <cstdint>

// The device record: the descriptor of the register device (0 until opened).
typedef struct gp2x_dev_t {
    int mem_fd;
} gp2x_dev_t;

extern gp2x_dev_t gp2x_dev;
// The mapped 64 KB register page, or null when it could not be mapped.
extern volatile uint16_t *MEM_REG;

// Maps the register page; main, before anything else.
void cpulcd_init(void);
// Closes the register device; the exit path. Returns 0.
int cpulcd_deinit(void);
// Sets the CPU clock to mhz MHz and the display clock divider to match.
void set_speed_clock(int mhz);
