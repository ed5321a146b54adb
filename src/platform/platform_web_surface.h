// Surfaces kept in the browser machine's own memory: the 16-bit screen and the decoded artwork,
// drawn with the same pixel rules as SDL on the desktop.
#pragma once

#include <SDL.h>

// A new surface of w x h pixels, 16-bit 5-6-5 or 32-bit R,G,B,A bytes; NULL without memory.
SDL_Surface *web_surface_create(int w, int h, int bits);
// One 5-6-5 pixel as the canvas's R,G,B,A bytes (little-endian word), high bits copied down.
Uint32 web_surface_canvas_pixel(Uint16 pixel);
