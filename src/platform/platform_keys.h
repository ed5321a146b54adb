// The desktop keyboard's stand-ins for the console's buttons, shared by the machines with a
// keyboard.
#pragma once

#include <SDL.h>

// The console button (0..18) that a key stands for, or -1 when the key stands for none; the
// desktop's event reader.
int platform_key_button(SDLKey key);
