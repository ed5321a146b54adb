// Surfaces kept in the browser machine's own memory: the 16-bit screen and the decoded artwork,
// drawn with the same pixel rules as SDL on the desktop. The browser's SDL keeps its surfaces in
// page canvases, so the few SDL drawing calls the game makes are answered here instead.
#include "platform_web_surface.h"

#include <SDL_image.h>
#include <emscripten.h>
#include <stdlib.h>
#include <string.h>

namespace
{

// A surface with its pixel format, allocated in one piece.
struct WebSurface {
    SDL_Surface surface;
    SDL_PixelFormat format;
};

// Width and height of an image the browser decoded while the page loaded; 0 when it has none.
// clang-format off
EM_JS(int, loc_image_size, (const char *name, int *w, int *h), {
    var image = Module["preloadedImages"][PATH_FS.resolve(UTF8ToString(name))];
    if (!image) return 0;
    HEAP32[w >> 2] = image.width;
    HEAP32[h >> 2] = image.height;
    return 1;
});

// Copies that image's R,G,B,A bytes into pixels.
EM_JS(void, loc_image_pixels, (const char *name, Uint8 *pixels), {
    var image = Module["preloadedImages"][PATH_FS.resolve(UTF8ToString(name))];
    var data = image.getContext("2d").getImageData(0, 0, image.width, image.height).data;
    HEAPU8.set(data, pixels);
});
// clang-format on

// The lowest set bit of a mask, and how many of a byte's low bits the mask does not hold.
void loc_channel(Uint32 mask, Uint8 *shift, Uint8 *loss)
{
    int s = 0;
    while (s < 32 && ((mask >> s) & 1) == 0) {
        s++;
    }
    int width = 0;
    while (s + width < 32 && ((mask >> (s + width)) & 1) != 0) {
        width++;
    }
    *shift = (Uint8)(mask == 0 ? 0 : s);
    *loss = (Uint8)(8 - width);
}

// A channel value of the format widened to 8 bits, its high bits copied into the low ones.
Uint8 loc_expand(Uint32 pixel, Uint32 mask, Uint8 shift, Uint8 loss)
{
    unsigned int value = (pixel & mask) >> shift;
    if (loss == 0) {
        return (Uint8)value;
    }
    unsigned int width = 8u - loss;
    unsigned int wide = value << loss;
    for (unsigned int bits = width; bits < 8; bits += width) {
        wide |= value << loss >> bits;
    }
    return (Uint8)wide;
}

// The pixel of one surface at (x, y).
Uint32 loc_get_pixel(const SDL_Surface *surface, int x, int y)
{
    const Uint8 *row = (const Uint8 *)surface->pixels + y * surface->pitch;
    if (surface->format->BytesPerPixel == 2) {
        return ((const Uint16 *)row)[x];
    }
    return ((const Uint32 *)row)[x];
}

// Sets the pixel of one surface at (x, y).
void loc_put_pixel(SDL_Surface *surface, int x, int y, Uint32 pixel)
{
    Uint8 *row = (Uint8 *)surface->pixels + y * surface->pitch;
    if (surface->format->BytesPerPixel == 2) {
        ((Uint16 *)row)[x] = (Uint16)pixel;
    } else {
        ((Uint32 *)row)[x] = pixel;
    }
}

// One colour channel of a stone laid with alpha over the screen, rounded as SDL does.
Uint8 loc_blend(Uint8 source, Uint8 target, Uint8 alpha)
{
    Uint16 x = (Uint16)((source - target) * alpha + (target << 8) - target);
    x = (Uint16)(x + 1);
    x = (Uint16)(x + (x >> 8));
    return (Uint8)(x >> 8);
}

// Narrows a rectangle to the part inside w x h; 0 when nothing is left.
int loc_clip(SDL_Rect *rect, int w, int h)
{
    int left = rect->x < 0 ? 0 : rect->x;
    int top = rect->y < 0 ? 0 : rect->y;
    int right = rect->x + rect->w > w ? w : rect->x + rect->w;
    int bottom = rect->y + rect->h > h ? h : rect->y + rect->h;
    rect->x = left;
    rect->y = top;
    rect->w = right > left ? right - left : 0;
    rect->h = bottom > top ? bottom - top : 0;
    return rect->w > 0 && rect->h > 0;
}

} // namespace

SDL_Surface *web_surface_create(int w, int h, int bits)
{
    int bytes = bits == 16 ? 2 : 4;
    WebSurface *made = (WebSurface *)calloc(1, sizeof(WebSurface));
    void *pixels = calloc((size_t)(w * h), (size_t)bytes);
    if (made == NULL || pixels == NULL) {
        free(made);
        free(pixels);
        return NULL;
    }
    SDL_PixelFormat *format = &made->format;
    format->BitsPerPixel = (Uint8)bits;
    format->BytesPerPixel = (Uint8)bytes;
    if (bits == 16) {
        format->Rmask = 0xF800;
        format->Gmask = 0x07E0;
        format->Bmask = 0x001F;
    } else {
        format->Rmask = 0x000000FF;
        format->Gmask = 0x0000FF00;
        format->Bmask = 0x00FF0000;
        format->Amask = 0xFF000000;
    }
    loc_channel(format->Rmask, &format->Rshift, &format->Rloss);
    loc_channel(format->Gmask, &format->Gshift, &format->Gloss);
    loc_channel(format->Bmask, &format->Bshift, &format->Bloss);
    loc_channel(format->Amask, &format->Ashift, &format->Aloss);
    format->refcount = 1;
    SDL_Surface *surface = &made->surface;
    surface->flags = format->Amask != 0 ? SDL_SRCALPHA : 0;
    surface->format = format;
    surface->w = w;
    surface->h = h;
    surface->pitch = w * bytes;
    surface->pixels = pixels;
    surface->clip_rect = {0, 0, w, h};
    surface->refcount = 1;
    return surface;
}

Uint32 web_surface_canvas_pixel(Uint16 pixel)
{
    Uint32 r = loc_expand(pixel, 0xF800, 11, 3);
    Uint32 g = loc_expand(pixel, 0x07E0, 5, 2);
    Uint32 b = loc_expand(pixel, 0x001F, 0, 3);
    return r | g << 8 | b << 16 | 0xFF000000u;
}

// An image the browser decoded while the page loaded, as a 32-bit surface; NULL when absent.
extern "C" SDL_Surface *IMG_Load(const char *file)
{
    int w = 0;
    int h = 0;
    if (!loc_image_size(file, &w, &h) || w <= 0 || h <= 0) {
        return NULL;
    }
    SDL_Surface *surface = web_surface_create(w, h, 32);
    if (surface != NULL) {
        loc_image_pixels(file, (Uint8 *)surface->pixels);
    }
    return surface;
}

// The pixel value of a colour in the surface's format.
extern "C" Uint32 SDL_MapRGB(const SDL_PixelFormat *format, Uint8 r, Uint8 g, Uint8 b)
{
    return (Uint32)(r >> format->Rloss) << format->Rshift |
           (Uint32)(g >> format->Gloss) << format->Gshift |
           (Uint32)(b >> format->Bloss) << format->Bshift | format->Amask;
}

// The colour of a pixel value of the format, each channel widened to 8 bits.
extern "C" void SDL_GetRGB(Uint32 pixel, const SDL_PixelFormat *format, Uint8 *r, Uint8 *g,
                           Uint8 *b)
{
    *r = loc_expand(pixel, format->Rmask, format->Rshift, format->Rloss);
    *g = loc_expand(pixel, format->Gmask, format->Gshift, format->Gloss);
    *b = loc_expand(pixel, format->Bmask, format->Bshift, format->Bloss);
}

// Fills a rectangle of the surface, or all of it, with one pixel value.
extern "C" int SDL_FillRect(SDL_Surface *dst, const SDL_Rect *rect, Uint32 color)
{
    SDL_Rect area = rect != NULL ? *rect : SDL_Rect{0, 0, dst->w, dst->h};
    if (!loc_clip(&area, dst->w, dst->h)) {
        return 0;
    }
    for (int y = area.y; y < area.y + area.h; y++) {
        for (int x = area.x; x < area.x + area.w; x++) {
            loc_put_pixel(dst, x, y, color);
        }
    }
    return 0;
}

// Copies a part of one surface onto another at dstrect's corner, converting the pixels and
// laying a source with alpha over what is there; dstrect receives the part drawn.
extern "C" int SDL_UpperBlit(SDL_Surface *src, const SDL_Rect *srcrect, SDL_Surface *dst,
                             SDL_Rect *dstrect)
{
    SDL_Rect from = srcrect != NULL ? *srcrect : SDL_Rect{0, 0, src->w, src->h};
    SDL_Rect to = {dstrect != NULL ? dstrect->x : 0, dstrect != NULL ? dstrect->y : 0, from.w,
                   from.h};
    // Clip the source to its surface, then the target to the screen, keeping both aligned.
    SDL_Rect clipped = from;
    loc_clip(&clipped, src->w, src->h);
    to.x += clipped.x - from.x;
    to.y += clipped.y - from.y;
    to.w = clipped.w;
    to.h = clipped.h;
    SDL_Rect shown = to;
    loc_clip(&shown, dst->w, dst->h);
    clipped.x += shown.x - to.x;
    clipped.y += shown.y - to.y;
    const SDL_PixelFormat *sf = src->format;
    const SDL_PixelFormat *df = dst->format;
    bool blend = (src->flags & SDL_SRCALPHA) != 0 && sf->Amask != 0;
    for (int j = 0; j < shown.h; j++) {
        for (int i = 0; i < shown.w; i++) {
            Uint32 s = loc_get_pixel(src, clipped.x + i, clipped.y + j);
            Uint8 r = loc_expand(s, sf->Rmask, sf->Rshift, sf->Rloss);
            Uint8 g = loc_expand(s, sf->Gmask, sf->Gshift, sf->Gloss);
            Uint8 b = loc_expand(s, sf->Bmask, sf->Bshift, sf->Bloss);
            Uint8 a = blend ? loc_expand(s, sf->Amask, sf->Ashift, sf->Aloss) : 255;
            if (a == 0) {
                continue;
            }
            if (a != 255) {
                Uint8 dr = 0;
                Uint8 dg = 0;
                Uint8 db = 0;
                SDL_GetRGB(loc_get_pixel(dst, shown.x + i, shown.y + j), df, &dr, &dg, &db);
                r = loc_blend(r, dr, a);
                g = loc_blend(g, dg, a);
                b = loc_blend(b, db, a);
            }
            loc_put_pixel(dst, shown.x + i, shown.y + j, SDL_MapRGB(df, r, g, b));
        }
    }
    if (dstrect != NULL) {
        *dstrect = shown;
    }
    return 0;
}
