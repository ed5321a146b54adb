// The screen: colours, rectangles, text, the artwork, screenshots and the exit path.
#pragma once

#include <SDL.h>

extern SDL_Surface *back_surface;  // the screen, 320x240, 16-bit 5-6-5
extern SDL_Surface *back2_surface; // the menu background image, or null
extern SDL_Surface *back3_surface; // the board image, or null

// Opens the joystick and the screen and clears both pages; start-up. 1 on success, 0 on failure.
int psp_sdl_init(void);
// The pixel value of an 8-bit red, green, blue colour.
int psp_sdl_rgb(int r, int g, int b);
// Address of pixel (x, y) in the back buffer.
uint16_t *psp_sdl_get_vram_addr(int x, int y);
// Presents the back buffer.
void psp_sdl_flip(void);
// Sets every pixel of the back buffer to the colour.
void psp_sdl_clear_screen(int color);
// Does nothing; drawing goes straight into the back buffer.
void psp_sdl_flush(void);
// Outline rectangle spanning columns x..x+w and rows y..y+h; mode 1 exclusive-ors.
void psp_sdl_draw_rectangle(int x, int y, int w, int h, int color, int mode);
// Filled rectangle of columns x..x+w and rows y..y+h; mode 1 exclusive-ors.
void psp_sdl_fill_rectangle(int x, int y, int w, int h, int color, int mode);
// One glyph at (x, y).
void psp_sdl_put_char(int x, int y, int color, int bgcolor, unsigned char c, int drawfg,
                      int drawbg);
// Plain text: foreground pixels only.
void psp_sdl_print(int x, int y, const char *str, int color);
// Pixel value of the menu background image / the board image at screen position (x, y).
int psp_sdl_get_back2_color(int x, int y);
int psp_sdl_get_back3_color(int x, int y);
// One glyph whose cell is repainted from the menu background / the board image.
void psp_sdl_back2_put_char(int x, int y, int color, unsigned char c);
void psp_sdl_back3_put_char(int x, int y, int color, unsigned char c);
// Text over the menu background / the board image.
void psp_sdl_back2_print(int x, int y, const char *str, int color);
void psp_sdl_back3_print(int x, int y, const char *str, int color);
// Selects the 6x10 font.
void psp_sdl_select_font_6x10(void);

// Menu background over the whole back buffer (black without the image); the main menu.
void psp_sdl_blit_background(void);
// Board image over the whole back buffer (black without the image); game screen and help.
void psp_sdl_blit_board(void);
// The stone sprite(s) for count stones with their top-left corner at (x, y).
void psp_sdl_blit_stone_xy(int x, int y, int count);
// A cursor arrow centred on x: direction 0 down (just above y), 1 up (from y).
void psp_sdl_blit_arrow_xy(int x, int y, int direction);
// Loaders of the artwork, each run once at its first use.
void psp_sdl_load_background(void);
void psp_sdl_load_board(void);
void psp_sdl_load_stones(void);
void psp_sdl_load_arrows(void);
// Frees the artwork and re-arms the loaders, as at the start of the process; the tests.
void psp_sdl_reset_artwork(void);

// Writes the back buffer to the next numbered file ./scr/screenshot_N.png; the game loop.
int psp_sdl_save_screenshot(void);
// Writes the back buffer as a 320x240 RGB PNG; 1 when written, 0 on failure (nothing left).
int psp_sdl_save_png(const char *path);

// Shuts the game down and leaves for the launcher; the menu's "Exit" and a missing sprite.
void psp_sdl_exit(void);
