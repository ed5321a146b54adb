// The desktop keyboard's stand-ins for the console's buttons, shared by the machines with a
// keyboard.
#pragma once

#include <SDL.h>

// The console button (0..18) that a key stands for, or -1 when the key stands for none; the
// desktop's event reader.
int platform_key_button(SDLKey key);
// The character a key types while the machine's text input is on: 'A'..'Z' for the letters,
// '0'..'9' for the digits, '\b' for Backspace, '\r' for Return and Enter, 27 for Escape; -1 for
// a key that stays a button. The event readers of the machines with a keyboard.
int platform_key_char(SDLKey key);
// Turns event into the typed character c (PLATFORM_EVENT_CHAR); the same readers.
void platform_key_char_event(SDL_Event *event, int c);
