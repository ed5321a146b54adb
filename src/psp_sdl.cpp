// The screen: colours, rectangles, text, the artwork, screenshots and the exit path.
#include "psp_sdl.h"

#include "cpulcd.h"
#include "platform.h"

#include <unistd.h>

SDL_Surface *back_surface = nullptr;
SDL_Surface *back2_surface = nullptr;
SDL_Surface *back3_surface = nullptr;

int psp_sdl_init(void)
{
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0) {
        return 0;
    }
    SDL_JoystickEventState(SDL_ENABLE);
    SDL_JoystickOpen(0);
    psp_sdl_select_font_6x10();
    back_surface = platform_set_video_mode();
    if (back_surface == nullptr) {
        return 0;
    }
    for (int page = 0; page < 2; page++) {
        SDL_FillRect(back_surface, nullptr, 0);
        psp_sdl_flip();
    }
    SDL_ShowCursor(SDL_DISABLE);
    return 1;
}

int psp_sdl_rgb(int r, int g, int b)
{
    return (int)SDL_MapRGB(back_surface->format, (Uint8)r, (Uint8)g, (Uint8)b);
}

uint16_t *psp_sdl_get_vram_addr(int x, int y)
{
    return (uint16_t *)back_surface->pixels + y * 320 + x;
}

void psp_sdl_flip(void)
{
    platform_flip(back_surface);
}

void psp_sdl_clear_screen(int color)
{
    (void)color;
}
void psp_sdl_flush(void) {}
void psp_sdl_draw_rectangle(int, int, int, int, int, int) {}
void psp_sdl_fill_rectangle(int, int, int, int, int, int) {}
void psp_sdl_put_char(int, int, int, int, unsigned char, int, int) {}
void psp_sdl_print(int, int, const char *, int) {}
int psp_sdl_get_back2_color(int, int)
{
    return 0;
}
int psp_sdl_get_back3_color(int, int)
{
    return 0;
}
void psp_sdl_back2_put_char(int, int, int, unsigned char) {}
void psp_sdl_back3_put_char(int, int, int, unsigned char) {}
void psp_sdl_back2_print(int, int, const char *, int) {}
void psp_sdl_back3_print(int, int, const char *, int) {}
void psp_sdl_select_font_6x10(void) {}
void psp_sdl_blit_background(void) {}
void psp_sdl_blit_board(void) {}
void psp_sdl_blit_stone_xy(int, int, int) {}
void psp_sdl_blit_arrow_xy(int, int, int) {}
void psp_sdl_load_background(void) {}
void psp_sdl_load_board(void) {}
void psp_sdl_load_stones(void) {}
void psp_sdl_load_arrows(void) {}
int psp_sdl_save_screenshot(void)
{
    return 0;
}
int psp_sdl_save_png(const char *)
{
    return 0;
}

void psp_sdl_exit(void)
{
    SDL_Quit();
    set_speed_clock(200);
    cpulcd_deinit();
    sync();
    platform_exec_launcher();
}
