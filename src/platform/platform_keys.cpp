// The desktop keyboard's stand-ins for the console's buttons.
#include "platform_keys.h"

#include "platform.h"

namespace
{

struct KeyButton {
    SDLKey key;
    Uint8 button;
};

// The console's buttons on the keyboard (button numbers as the console's joystick reports them).
constexpr KeyButton loc_key_table[] = {
    {SDLK_UP, 0},      {SDLK_KP8, 0},       {SDLK_KP7, 1},      {SDLK_LEFT, 2},
    {SDLK_KP4, 2},     {SDLK_KP1, 3},       {SDLK_DOWN, 4},     {SDLK_KP2, 4},
    {SDLK_KP3, 5},     {SDLK_RIGHT, 6},     {SDLK_KP6, 6},      {SDLK_KP9, 7},
    {SDLK_s, 8},       {SDLK_TAB, 9},       {SDLK_l, 10},       {SDLK_PAGEUP, 10},
    {SDLK_r, 11},      {SDLK_PAGEDOWN, 11}, {SDLK_a, 12},       {SDLK_b, 13},
    {SDLK_RETURN, 13}, {SDLK_KP_ENTER, 13}, {SDLK_SPACE, 13},   {SDLK_x, 14},
    {SDLK_y, 15},      {SDLK_PLUS, 16},     {SDLK_KP_PLUS, 16}, {SDLK_EQUALS, 16},
    {SDLK_MINUS, 17},  {SDLK_KP_MINUS, 17}, {SDLK_KP5, 18},
};

} // namespace

int platform_key_button(SDLKey key)
{
    for (const KeyButton &entry : loc_key_table) {
        if (entry.key == key) {
            return entry.button;
        }
    }
    return -1;
}

void platform_key_back_event(SDL_Event *event)
{
    *event = SDL_Event();
    event->user.type = SDL_USEREVENT;
    event->user.code = PLATFORM_EVENT_BACK;
}
