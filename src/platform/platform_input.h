// The console's way of reading its buttons, for the machines whose input comes as a queue: what
// the player did while the game was busy reaches the game as the buttons' state, not as a replay.
#pragma once

#include <SDL.h>

// Notes a pause of the game's: a long one (a sowing step, the computer's thought, a note on the
// screen) means the game reads no buttons until it next looks for input; the machine's sleep.
void platform_input_pause(unsigned int usec);
// Hands the game its next input event, 0 when there is none, taking the machine's own events from
// fetch (button events as joystick buttons 0..18). After a long pause everything fetch has at once
// is settled first: presses released meanwhile and clicks are dropped, buttons still down arrive
// as one press each, releases of buttons the game saw pressed arrive. The machine's event reader.
int platform_input_next(SDL_Event *event, int (*fetch)(SDL_Event *event));
