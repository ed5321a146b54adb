// The buttons read after the game was busy: what came meanwhile, settled into the presses and
// releases the console's buttons would show, instead of a replay of every key.
#include "platform_input.h"

#include "platform.h"

#include <algorithm>
#include <iterator>

namespace
{

constexpr int BUTTON_COUNT = 19; // the console's buttons 0..18
// A pause this long is the game busy (animating, thinking, showing a note); the button reader's
// own pauses between two looks for input are far shorter.
constexpr unsigned int BUSY_PAUSE_US = 100000;
// What one settlement can leave: a release and a press of every button, the window's close and
// news from the network.
constexpr int SETTLED_EVENTS = 2 * BUTTON_COUNT + 2;

// Set by a long pause, cleared when the game next looks for input.
bool loc_busy = false;
// The buttons the game was handed a press of and not yet its release.
bool loc_handed_down[BUTTON_COUNT];

// What the last settlement left and the game has not taken yet, oldest first.
SDL_Event loc_settled[SETTLED_EVENTS];
int loc_settled_first = 0;
int loc_settled_count = 0;

// The buttons as everything that came during a busy spell leaves them.
struct Gathered {
    bool down[BUTTON_COUNT];          // down after the last event
    bool released[BUTTON_COUNT];      // let go at least once on the way
    unsigned int order[BUTTON_COUNT]; // when it was last pressed, counted in presses
    unsigned int presses;
    bool quit;    // the window's close button
    bool network; // news from the network, which the game must not miss
};

// The console button of a button event, -1 for any other event.
int loc_button_of(const SDL_Event &event)
{
    bool button_event = event.type == SDL_JOYBUTTONDOWN || event.type == SDL_JOYBUTTONUP;
    if (!button_event || event.jbutton.which != 0 || event.jbutton.button >= BUTTON_COUNT) {
        return -1;
    }
    return event.jbutton.button;
}

// Keeps track of the buttons the game holds as pressed.
void loc_note_handed(const SDL_Event &event)
{
    int button = loc_button_of(event);
    if (button >= 0) {
        loc_handed_down[button] = event.type == SDL_JOYBUTTONDOWN;
    }
}

// One event that came while the game was busy: buttons change their state, a close and news
// from the network are kept, anything else (a click, a typed character) is dropped.
void loc_gather(Gathered &gathered, const SDL_Event &event)
{
    if (event.type == SDL_QUIT) {
        gathered.quit = true;
        return;
    }
    if (event.type == SDL_USEREVENT && event.user.code == PLATFORM_EVENT_NETWORK) {
        gathered.network = true;
        return;
    }
    int button = loc_button_of(event);
    if (button < 0) {
        return;
    }
    if (event.type == SDL_JOYBUTTONDOWN) {
        gathered.down[button] = true;
        gathered.order[button] = ++gathered.presses;
    } else {
        gathered.down[button] = false;
        gathered.released[button] = true;
    }
}

// Adds a press or release of button to what the settlement leaves.
void loc_leave_button(int button, bool down)
{
    SDL_Event &event = loc_settled[loc_settled_count++];
    event = SDL_Event();
    event.jbutton.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
    event.jbutton.which = 0;
    event.jbutton.button = (Uint8)button;
    event.jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
}

// Adds the window's close to what the settlement leaves.
void loc_leave_quit(void)
{
    SDL_Event &event = loc_settled[loc_settled_count++];
    event = SDL_Event();
    event.type = SDL_QUIT;
}

// Adds one piece of news from the network to what the settlement leaves.
void loc_leave_network(void)
{
    SDL_Event &event = loc_settled[loc_settled_count++];
    event = SDL_Event();
    event.user.type = SDL_USEREVENT;
    event.user.code = PLATFORM_EVENT_NETWORK;
}

// Settles the events not yet taken and everything fetch has now: the close first, the news, then
// the releases of buttons the game holds as pressed, then the buttons still down that the game does
// not hold, pressed in the order they were.
void loc_settle(int (*fetch)(SDL_Event *event))
{
    Gathered gathered = {};
    std::copy(std::begin(loc_handed_down), std::end(loc_handed_down), gathered.down);
    for (int k = 0; k < loc_settled_count; k++) {
        loc_gather(gathered, loc_settled[(loc_settled_first + k) % SETTLED_EVENTS]);
    }
    SDL_Event event;
    while (fetch(&event)) {
        loc_gather(gathered, event);
    }
    loc_settled_first = 0;
    loc_settled_count = 0;
    if (gathered.quit) {
        loc_leave_quit();
    }
    if (gathered.network) {
        loc_leave_network();
    }
    int pressed[BUTTON_COUNT];
    int pressed_count = 0;
    for (int button = 0; button < BUTTON_COUNT; button++) {
        bool held_through = loc_handed_down[button] && !gathered.released[button];
        if (loc_handed_down[button] && gathered.released[button]) {
            loc_leave_button(button, false);
        }
        if (gathered.down[button] && !held_through) {
            pressed[pressed_count++] = button;
        }
    }
    std::sort(pressed, pressed + pressed_count,
              [&gathered](int a, int b) { return gathered.order[a] < gathered.order[b]; });
    for (int k = 0; k < pressed_count; k++) {
        loc_leave_button(pressed[k], true);
    }
}

// Takes the oldest event the settlement left; false when there is none.
bool loc_take_settled(SDL_Event *event)
{
    if (loc_settled_count == 0) {
        return false;
    }
    *event = loc_settled[loc_settled_first];
    loc_settled_first = (loc_settled_first + 1) % SETTLED_EVENTS;
    loc_settled_count--;
    return true;
}

} // namespace

void platform_input_pause(unsigned int usec)
{
    if (usec >= BUSY_PAUSE_US) {
        loc_busy = true;
    }
}

int platform_input_next(SDL_Event *event, int (*fetch)(SDL_Event *event))
{
    if (loc_busy) {
        loc_busy = false;
        loc_settle(fetch);
    }
    if (!loc_take_settled(event) && !fetch(event)) {
        return 0;
    }
    loc_note_handed(*event);
    return 1;
}
