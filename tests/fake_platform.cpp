// The test stand-in for the machine: nothing here waits for real time or touches devices.
#include "fake_platform.h"
#include "platform.h"
#include "platform_lock.h"

#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <iterator>
#include <string>

namespace
{

struct ScriptedEvent {
    unsigned long long at_us;
    SDL_Event event;
};

unsigned long long loc_clock_us = 0;
std::deque<ScriptedEvent> loc_script;
unsigned long long loc_last_event_us = 0;
unsigned int loc_idle_limit_ms = 2000;
std::vector<unsigned int> loc_sleeps;
int loc_flips = 0;
bool loc_keep_flips = false;
std::vector<std::vector<uint16_t>> loc_kept;
SDL_Surface *loc_screen = nullptr;
bool loc_fail_video = false;
int loc_register_opens = 0;
std::vector<std::string> loc_sound_files;
std::vector<fake::PlayedSound> loc_sounds;
std::vector<unsigned long long> loc_flip_times;
int loc_launcher_calls = 0;
int loc_exit_status = 0;
// Where the game's files go: own names (empty folder), a folder of the test's, or nowhere; the
// last paths handed out.
std::string loc_files_folder;
bool loc_files_nowhere = false;
std::string loc_file_paths[4];
size_t loc_next_file_path = 0;
// The descriptor of the kept game's lock, held until the next lock is taken.
int loc_lock_fd = -1;

// The tests open SDL without a display.
__attribute__((constructor)) void loc_use_dummy_video(void)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
}

void loc_queue(unsigned int delay_ms, const SDL_Event &event)
{
    unsigned long long at = loc_clock_us + delay_ms * 1000ULL;
    if (!loc_script.empty()) {
        at = std::max(at, loc_script.back().at_us);
    }
    loc_script.push_back({at, event});
    loc_last_event_us = at;
}

void loc_queue_button(unsigned int delay_ms, int button, bool down)
{
    SDL_Event event = {};
    event.jbutton.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
    event.jbutton.which = 0;
    event.jbutton.button = (Uint8)button;
    event.jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    loc_queue(delay_ms, event);
}

} // namespace

namespace fake
{

void reset(void)
{
    loc_script.clear();
    loc_last_event_us = loc_clock_us;
    loc_idle_limit_ms = 2000;
    loc_sleeps.clear();
    loc_flips = 0;
    loc_keep_flips = false;
    loc_kept.clear();
    loc_fail_video = false;
    loc_register_opens = 0;
    loc_sounds.clear();
    loc_flip_times.clear();
    loc_launcher_calls = 0;
    loc_exit_status = 0;
    loc_files_folder.clear();
    loc_files_nowhere = false;
    if (loc_lock_fd >= 0) {
        close(loc_lock_fd);
        loc_lock_fd = -1;
    }
}

unsigned int now_ms(void)
{
    return (unsigned int)(loc_clock_us / 1000);
}

unsigned long long now_us(void)
{
    return loc_clock_us;
}

void press(unsigned int delay_ms, int button)
{
    loc_queue_button(delay_ms, button, true);
}

void release(unsigned int delay_ms, int button)
{
    loc_queue_button(delay_ms, button, false);
}

void quit(unsigned int delay_ms)
{
    SDL_Event event = {};
    event.type = SDL_QUIT;
    loc_queue(delay_ms, event);
}

void event(unsigned int delay_ms, const SDL_Event &event)
{
    loc_queue(delay_ms, event);
}

void buttons(const std::vector<int> &codes)
{
    unsigned int delay = 0;
    for (int code : codes) {
        press(delay++, code);
        release(delay++, code);
    }
}

void set_idle_limit(unsigned int ms)
{
    loc_idle_limit_ms = ms;
}

int sleeps(void)
{
    return (int)loc_sleeps.size();
}

int sleeps_of(unsigned int usec)
{
    return (int)std::count(loc_sleeps.begin(), loc_sleeps.end(), usec);
}

int flips(void)
{
    return loc_flips;
}

void keep_flips(bool keep)
{
    loc_keep_flips = keep;
}

const std::vector<std::vector<uint16_t>> &kept_flips(void)
{
    return loc_kept;
}

SDL_Surface *screen(void)
{
    return loc_screen;
}

void fail_video(bool fail)
{
    loc_fail_video = fail;
}

uint16_t pixel(int x, int y)
{
    const uint8_t *row = (const uint8_t *)loc_screen->pixels + y * loc_screen->pitch;
    return ((const uint16_t *)row)[x];
}

const std::vector<std::string> &sound_files(void)
{
    return loc_sound_files;
}

const std::vector<PlayedSound> &sounds(void)
{
    return loc_sounds;
}

const std::vector<unsigned long long> &flip_times_us(void)
{
    return loc_flip_times;
}

int register_opens(void)
{
    return loc_register_opens;
}

int launcher_calls(void)
{
    return loc_launcher_calls;
}

int exit_status(void)
{
    return loc_exit_status;
}

void files_in(const std::string &folder)
{
    loc_files_folder = folder;
    loc_files_nowhere = false;
}

void files_nowhere(void)
{
    loc_files_nowhere = true;
}

} // namespace fake

unsigned int platform_ticks(void)
{
    return fake::now_ms();
}

void platform_sleep_us(unsigned int usec)
{
    loc_sleeps.push_back(usec);
    loc_clock_us += usec;
}

int platform_poll_event(SDL_Event *event)
{
    if (!loc_script.empty() && loc_script.front().at_us <= loc_clock_us) {
        *event = loc_script.front().event;
        loc_script.pop_front();
        return 1;
    }
    if (loc_script.empty() && loc_clock_us > loc_last_event_us + loc_idle_limit_ms * 1000ULL) {
        throw fake::ScriptEnded();
    }
    return 0;
}

SDL_Surface *platform_set_video_mode(void)
{
    if (loc_fail_video) {
        return nullptr;
    }
    if (loc_screen == nullptr) {
        loc_screen = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 16, 0xF800, 0x07E0, 0x001F, 0);
    }
    return loc_screen;
}

void platform_flip(SDL_Surface *screen)
{
    loc_flips++;
    loc_flip_times.push_back(loc_clock_us);
    if (loc_keep_flips) {
        const uint16_t *pixels = (const uint16_t *)screen->pixels;
        loc_kept.emplace_back(pixels, pixels + 320 * 240);
    }
}

void platform_hide_pointer(void)
{
    SDL_ShowCursor(SDL_DISABLE);
}

int platform_open_registers(void)
{
    static int fd = -1;
    loc_register_opens++;
    if (fd < 0) {
        fd = memfd_create("fake-registers", 0);
        if (fd >= 0 && ftruncate(fd, 65536) != 0) {
            close(fd);
            fd = -1;
        }
    }
    return fd < 0 ? -1 : dup(fd);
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
    loc_launcher_calls++;
    throw fake::LauncherReached();
}

// The game's files under their own names, unless the test placed them elsewhere or nowhere.
const char *platform_file_path(const char *name, int for_writing)
{
    (void)for_writing;
    if (loc_files_nowhere) {
        return nullptr;
    }
    if (loc_files_folder.empty()) {
        return name;
    }
    const char *last = strrchr(name, '/');
    std::string &path = loc_file_paths[loc_next_file_path];
    loc_next_file_path = (loc_next_file_path + 1) % std::size(loc_file_paths);
    path = loc_files_folder + "/" + (last != nullptr ? last + 1 : name);
    return path.c_str();
}

// The fake machine opens no sound device: it keeps the names and records each sound played.
void platform_open_sound(const char *const files[], int count)
{
    loc_sound_files.assign(files, files + count);
}

void platform_play_sound(int sound, int volume)
{
    loc_sounds.push_back({loc_clock_us, sound, volume});
}

// The test folder keeps what was written.
void platform_file_kept(const char *path)
{
    (void)path;
}

// The desktop's lock on a real file: a test that holds the file's lock itself is the other copy.
int platform_lock_file(const char *path)
{
    return platform_flock_file(path, &loc_lock_fd);
}
