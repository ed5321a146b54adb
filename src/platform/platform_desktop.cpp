// The desktop: keys stand in for the console's buttons, a scaled window for its LCD,
// a memory page for its system registers, and leaving ends the process.
#include "platform.h"
#include "platform_keys.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{

// What the process ends with when the game leaves.
int loc_exit_status = 0;

// Before SDL starts: the window keeps square, sharp pixels when scaled (unless the player chose
// another method), and the program names its files relative to its own folder, as the console's
// launcher starts it there, so it moves into the folder that holds the executable.
__attribute__((constructor)) void loc_prepare_desktop(void)
{
    if (getenv("SDL12COMPAT_SCALE_METHOD") == NULL) {
        setenv("SDL12COMPAT_SCALE_METHOD", "nearest", 1);
    }
    char path[PATH_MAX];
    ssize_t len = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (len <= 0) {
        return;
    }
    path[len] = '\0';
    char *slash = strrchr(path, '/');
    if (slash == NULL) {
        return;
    }
    *slash = '\0';
    if (chdir(path[0] ? path : "/") != 0) {
        fprintf(stderr, "unable to enter the program folder %s\n", path);
    }
}

// Scales the window by the largest whole factor up to 3 that fits the desktop, unless the
// player chose a scaling of their own.
void loc_choose_window_scale(void)
{
    if (getenv("SDL12COMPAT_WINDOW_SCALING") != NULL) {
        return;
    }
    const SDL_VideoInfo *info = SDL_GetVideoInfo();
    int scale = 3;
    if (info != NULL && info->current_w > 0 && info->current_h > 0) {
        while (scale > 1 && (320 * scale > info->current_w || 240 * scale > info->current_h)) {
            scale--;
        }
    }
    char text[8];
    snprintf(text, sizeof(text), "%d", scale);
    setenv("SDL12COMPAT_WINDOW_SCALING", text, 1);
}

// SDL falls back to drawing off screen when no display is reachable; only a driver asked for by
// name may do that.
bool loc_has_display(void)
{
    char name[32];
    if (getenv("SDL_VIDEODRIVER") != NULL) {
        return true;
    }
    if (SDL_VideoDriverName(name, sizeof(name)) == NULL) {
        return false;
    }
    return strcmp(name, "offscreen") != 0 && strcmp(name, "dummy") != 0;
}

} // namespace

unsigned int platform_ticks(void)
{
    return SDL_GetTicks();
}

void platform_sleep_us(unsigned int usec)
{
    usleep(usec);
}

int platform_poll_event(SDL_Event *event)
{
    while (SDL_PollEvent(event)) {
        if (event->type != SDL_KEYDOWN && event->type != SDL_KEYUP) {
            return 1;
        }
        int button = platform_key_button(event->key.keysym.sym);
        if (button < 0) {
            continue;
        }
        bool down = event->type == SDL_KEYDOWN;
        event->jbutton.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
        event->jbutton.which = 0;
        event->jbutton.button = (Uint8)button;
        event->jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
        return 1;
    }
    return 0;
}

SDL_Surface *platform_set_video_mode(void)
{
    if (!loc_has_display()) {
        fprintf(stderr, "no display to open the game window on (is DISPLAY set?)\n");
        return NULL;
    }
    loc_choose_window_scale();
    SDL_Surface *screen = SDL_SetVideoMode(320, 240, 16, SDL_DOUBLEBUF);
    if (screen != NULL) {
        SDL_WM_SetCaption("Mancala", "Mancala");
    }
    return screen;
}

void platform_flip(SDL_Surface *screen)
{
    SDL_Flip(screen);
}

int platform_open_registers(void)
{
    int fd = memfd_create("mancala-registers", 0);
    if (fd < 0) {
        return -1;
    }
    if (ftruncate(fd, 65536) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

off_t platform_registers_offset(void)
{
    return 0;
}

void platform_set_exit_status(int status)
{
    loc_exit_status = status;
}

void platform_exec_launcher(void)
{
    exit(loc_exit_status);
}
