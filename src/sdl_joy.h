// The blocking button reader with auto-repeat.
#pragma once

// The console's button codes (bit numbers of its button mask) that the screens act on.
enum {
    GP2X_UP = 0,
    GP2X_LEFT = 2,
    GP2X_DOWN = 4,
    GP2X_RIGHT = 6,
    GP2X_START = 8,
    GP2X_SELECT = 9,
    GP2X_L = 10,
    GP2X_R = 11,
    GP2X_A = 12,
    GP2X_B = 13,
    GP2X_X = 14,
    GP2X_Y = 15,
    GP2X_VOLUME_UP = 16,
    GP2X_VOLUME_DOWN = 17,
};

// The codes of input no console button produces: the mouse's left click (at joy_click_x,
// joy_click_y), right click and wheel turned up or down, and the desktop's Escape key ("back":
// Start on the game screen, A in the menu and the help). Neither clicks nor Escape repeat.
enum {
    JOY_CLICK = 32,
    JOY_RIGHT_CLICK = 33,
    JOY_WHEEL_UP = 34,
    JOY_WHEEL_DOWN = 35,
    JOY_BACK = 36,
};

// Where the last mouse button was pressed, in the screen's 320x240 pixels.
extern int joy_click_x;
extern int joy_click_y;

// Waits for the next button press or repeat and returns its code 0..18, or a mouse code or
// JOY_BACK; closing the window leaves through the exit path. Every screen.
int GetJoyEvent(void);
// Forgets held buttons and repeats, as at the start of the process; the tests between cases.
void sdl_joy_reset(void);
