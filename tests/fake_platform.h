// The machine as the tests see it: a virtual clock, scripted buttons, a memory screen and
// register page, and a launcher that hands control back to the test.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fake
{

// Thrown by the launcher seam: the game left through its exit path.
struct LauncherReached {
};
// Thrown when the game waits for input after the script ran out (idle limit passed).
struct ScriptEnded {
};

// Empties the script and the counters and lets go of the kept game's lock; the clock keeps running
// forward.
void reset(void);

// Virtual time: ticks in milliseconds and the exact microsecond count.
unsigned int now_ms(void);
unsigned long long now_us(void);

// Queues a button down / up, or a window close, at now + delay_ms.
void press(unsigned int delay_ms, int button);
void release(unsigned int delay_ms, int button);
void quit(unsigned int delay_ms);
// Queues any other input event (a mouse motion or click, say) as it stands, at now + delay_ms.
void event(unsigned int delay_ms, const SDL_Event &event);
// Queues presses and releases of each button in turn, one millisecond apart from now on.
void buttons(const std::vector<int> &codes);
// How long (virtual ms) the game may wait after the last scripted event before ScriptEnded.
void set_idle_limit(unsigned int ms);

// Sleeps the game asked for: all of them, and those of exactly usec microseconds.
int sleeps(void);
int sleeps_of(unsigned int usec);

// Flips presented so far, and a copy of the screen at each flip when keeping is on.
int flips(void);
void keep_flips(bool keep);
const std::vector<std::vector<uint16_t>> &kept_flips(void);

// The screen surface the game draws into (after psp_sdl_init); the next open fails when set.
SDL_Surface *screen(void);
void fail_video(bool fail);
// Pixel (x, y) of the screen.
uint16_t pixel(int x, int y);

// A sound the game asked the machine to play: when (virtual microseconds), which, how loud.
struct PlayedSound {
    unsigned long long at_us;
    int sound;
    int volume;
};
// The sound files the game asked the machine to open, in order (empty until it did).
const std::vector<std::string> &sound_files(void);
// The sounds played so far, oldest first.
const std::vector<PlayedSound> &sounds(void);
// The virtual time of every flip presented so far.
const std::vector<unsigned long long> &flip_times_us(void);

// Times the register device was opened.
int register_opens(void);

// Times the launcher seam was reached, and the exit status last asked for (0 until one is).
int launcher_calls(void);
int exit_status(void);

// Where platform_file_path puts the game's files until reset: under their own names (the start),
// by their last name in the given folder, or nowhere (the machine has no place for them).
void files_in(const std::string &folder);
void files_nowhere(void);

} // namespace fake
