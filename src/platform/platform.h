// The seam between the game and the machine it runs on: console, desktop or the test stand-in.
#pragma once

#include <SDL.h>
#include <sys/types.h>

// The machine's start-up work before anything else of the game, SDL included; the program's entry.
void platform_start(void);
// Milliseconds since the program started; the button reader's repeat timing.
unsigned int platform_ticks(void);
// Blocks for the given number of microseconds; the button reader, the sowing animation, the
// computer's thinking pause and the menu's "Save config" note.
void platform_sleep_us(unsigned int usec);
// Takes the next input event, 0 when there is none, with the machine's controls reported as
// joystick buttons 0..18 and mouse buttons at positions on the 320x240 screen; the button reader.
int platform_poll_event(SDL_Event *event);
// Opens the 320x240 16-bit 5-6-5 screen to draw into; NULL when there is no screen. Start-up.
SDL_Surface *platform_set_video_mode(void);
// Presents what was drawn into the screen; psp_sdl_flip.
void platform_flip(SDL_Surface *screen);
// Hides the mouse pointer over the screen where the machine has no use for it; start-up.
void platform_hide_pointer(void);
// Descriptor of the device that holds the system registers, -1 on failure; the clock control.
int platform_open_registers(void);
// Where the 64 KB page of system registers lies in that device; the clock control.
off_t platform_registers_offset(void);
// Sets the status the process ends with when it next leaves through the launcher: 0 normally, 1
// after a failure (where the machine has such a status). A missing sprite.
void platform_set_exit_status(int status);
// Leaves the game for the machine's launcher; never returns. The exit path.
void platform_exec_launcher(void);
// Where the game's own file of the given name (named as in the program folder: "./mancala.cfg",
// "./scr/screenshot_3.png") is to be read or written; with for_writing 1 the folder that will hold
// it is made when missing. NULL when the machine has no place for it. The path stays valid for
// the next three calls at least. The settings file, the screenshots and whatever else the game
// keeps.
const char *platform_file_path(const char *name, int for_writing);
// Opens the machine's sound output (44,100 Hz, 16-bit stereo, kept open while the program runs)
// and loads the sound files named, numbered 0..count-1 in that order. Without a sound device the
// game plays silently, saying so in one line on standard error. Start-up (game_sound_init).
void platform_open_sound(const char *const files[], int count);
// Starts the sound of that number at volume/10 of its full scale (volume 1..10) and returns at
// once, mixing it with any still playing; nothing when sound is not open. The game's sounds.
void platform_play_sound(int sound, int volume);
// The game has just written one of its own files whole at the path (from platform_file_path): the
// machine makes it last where it has to (the browser's storage, at once). The game's file writer.
void platform_file_kept(const char *path);
