// The desktop keyboard's stand-ins for the console's buttons.
#include "platform_keys.h"

#include "platform.h"

#include <stdint.h>

namespace
{

// Turns SDL keys into button numbers by searching a table and into characters by arithmetic on the
// key symbol; the lookups are independent, so SDLK_a is both button 12 and 'A'.
struct KeyButton {
    SDLKey key;
    Uint8 button;
};

// The console's buttons on the keyboard (button numbers as the console's joystick reports them).
constexpr KeyButton loc_key_table[] = {
    {SDLK_UP, 0},      {SDLK_KP8, 0},     {SDLK_KP7, 1},       {SDLK_LEFT, 2},
    {SDLK_KP4, 2},     {SDLK_KP1, 3},     {SDLK_DOWN, 4},      {SDLK_KP2, 4},
    {SDLK_KP3, 5},     {SDLK_RIGHT, 6},   {SDLK_KP6, 6},       {SDLK_KP9, 7},
    {SDLK_ESCAPE, 8},  {SDLK_s, 8},       {SDLK_TAB, 9},       {SDLK_l, 10},
    {SDLK_PAGEUP, 10}, {SDLK_r, 11},      {SDLK_PAGEDOWN, 11}, {SDLK_a, 12},
    {SDLK_b, 13},      {SDLK_RETURN, 13}, {SDLK_KP_ENTER, 13}, {SDLK_SPACE, 13},
    {SDLK_x, 14},      {SDLK_y, 15},      {SDLK_PLUS, 16},     {SDLK_KP_PLUS, 16},
    {SDLK_EQUALS, 16}, {SDLK_MINUS, 17},  {SDLK_KP_MINUS, 17}, {SDLK_KP5, 18},
};

} // namespace

int platform_key_char(SDLKey key)
{
    // SDL numbers the letter keys consecutively, so SDLK_c gives 'A' + 2 = 'C'; Shift is not
    // consulted.
    if (key >= SDLK_a && key <= SDLK_z) {
        return 'A' + (key - SDLK_a);
    }
    // Keypad digits have symbols outside this range and end at -1.
    if (key >= SDLK_0 && key <= SDLK_9) {
        return '0' + (key - SDLK_0);
    }
    switch (key) {
    case SDLK_BACKSPACE:
        return '\b';
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return '\r';
    case SDLK_ESCAPE:
        return 27;
    default:
        return -1;
    }
}

void platform_key_char_event(SDL_Event *event, int c)
{
    *event = SDL_Event();
    event->user.type = SDL_USEREVENT;
    event->user.code = PLATFORM_EVENT_CHAR;
    // The character travels in the pointer value itself, so there is nothing to free and data1
    // must not be dereferenced.
    event->user.data1 = (void *)(intptr_t)c;
}

int platform_key_button(SDLKey key)
{
    // The first match wins: a second row for the same key would have no effect.
    for (const KeyButton &entry : loc_key_table) {
        if (entry.key == key) {
            return entry.button;
        }
    }
    return -1;
}
