// Drawing into the back buffer: colours, rectangles, glyphs, the three printers and the image
// samplers, all kept inside the 320x240 screen.
#include "psp_font.h"
#include "psp_sdl.h"

#include "fake_platform.h"
#include "test_support.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace
{

constexpr int W = 320;
constexpr int H = 240;
constexpr int GUARD = 4096;             // pixels of guard memory on each side of the screen
constexpr uint16_t GUARD_MARK = 0xA55A; // what the guard memory holds

typedef std::vector<uint16_t> Picture;

// A colour that differs from its neighbours, so that misplaced pixels show.
uint16_t pattern(int x, int y)
{
    return (uint16_t)(x * 37 + y * 1009 + 0x1234);
}

// Paints a glyph into a picture as a printer would, pixels off the picture left out.
void paint_glyph(Picture &pic, int x, int y, unsigned char code, int fg, int bg, bool drawfg,
                 bool drawbg)
{
    for (int r = 0; r < 10; r++) {
        for (int k = 0; k < 6; k++) {
            int px = x + k;
            int py = y + r;
            if (px < 0 || px >= W || py < 0 || py >= H) {
                continue;
            }
            bool set = psp_font_6x10[code * 10 + r] & (0x20 >> k);
            if (set && drawfg) {
                pic[py * W + px] = (uint16_t)fg;
            } else if (!set && drawbg) {
                pic[py * W + px] = (uint16_t)bg;
            }
        }
    }
}

// The screen, drawn into a buffer with guard memory before and after it.
class Screen : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        test::fresh_state();
        ASSERT_EQ(psp_sdl_init(), 1);
        memory.assign(GUARD + W * H + GUARD, GUARD_MARK);
        surface = SDL_CreateRGBSurfaceFrom(memory.data() + GUARD, W, H, 16, W * 2, 0xF800, 0x07E0,
                                           0x001F, 0);
        ASSERT_NE(surface, nullptr);
        back_surface = surface;
        for (int y = 0; y < H; y++) {
            for (int x = 0; x < W; x++) {
                at(x, y) = pattern(x, y);
            }
        }
        before = picture();
    }

    void TearDown() override
    {
        for (int i = 0; i < GUARD; i++) {
            ASSERT_EQ(memory[i], GUARD_MARK) << "written before the screen, " << GUARD - i;
            ASSERT_EQ(memory[GUARD + W * H + i], GUARD_MARK) << "written after the screen, " << i;
        }
        back_surface = fake::screen();
        SDL_FreeSurface(surface);
    }

    // Puts the patterned screen of the start back.
    void restore()
    {
        std::copy(before.begin(), before.end(), memory.begin() + GUARD);
    }

    // Pixel (x, y) of the screen.
    uint16_t &at(int x, int y)
    {
        return memory[GUARD + y * W + x];
    }

    // A copy of the screen.
    Picture picture()
    {
        return Picture(memory.begin() + GUARD, memory.begin() + GUARD + W * H);
    }

    // The screen must equal the expected picture; the first few differences are reported.
    void expect_screen(const Picture &expected)
    {
        int shown = 0;
        for (int y = 0; y < H; y++) {
            for (int x = 0; x < W; x++) {
                if (at(x, y) != expected[y * W + x] && shown++ < 5) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << at(x, y)
                                  << ", expected " << expected[y * W + x];
                }
            }
        }
        EXPECT_EQ(shown, 0) << "pixels differing from the expected picture";
    }

    std::vector<uint16_t> memory;
    SDL_Surface *surface = nullptr;
    Picture before;
};

// ---- colours ----

TEST_F(Screen, RgbDropsTheLowBitsOfEachChannelIntoFiveSixFive)
{
    const struct {
        int r, g, b;
        int expected;
    } cases[] = {
        {255, 255, 255, 0xFFFF},
        {0, 0, 0, 0},
        {112, 32, 10, (14 << 11) | (8 << 5) | 1},
        {7, 3, 7, 0},                 // below one step: no rounding up
        {8, 4, 8, 0x0821},            // one step of each channel
        {255 + 256, 256, -1, 0xF81F}, // only the low 8 bits of each argument count
        {0, 255, 0, 0x07E0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(psp_sdl_rgb(c.r, c.g, c.b), c.expected) << c.r << "," << c.g << "," << c.b;
    }
}

TEST_F(Screen, ClearScreenSetsEveryPixel)
{
    int color = psp_sdl_rgb(40, 80, 120);
    psp_sdl_clear_screen(color);
    expect_screen(Picture(W * H, (uint16_t)color));
}

// ---- text layout ----

// A run of consecutive characters of the string drawn left to right on one line.
struct TextRun {
    int first;
    int count;
    int x;
    int y;
};

struct LayoutCase {
    const char *name;
    int x;
    int y;
    std::string text;
    std::vector<TextRun> runs;
};

// count printable characters, all different from their neighbours.
std::string chars(int count)
{
    std::string text;
    for (int i = 0; i < count; i++) {
        text += (char)(33 + i % 94);
    }
    return text;
}

const std::vector<LayoutCase> &layout_cases()
{
    static const std::vector<LayoutCase> cases = {
        {"53 characters fill one line from x 0", 0, 50, chars(53), {{0, 53, 0, 50}}},
        {"the 54th starts the next line", 0, 50, chars(54), {{0, 53, 0, 50}, {53, 1, 0, 60}}},
        {"a line from x 2 wraps when the next glyph would start at 314",
         2,
         50,
         chars(53),
         {{0, 52, 2, 50}, {52, 1, 2, 60}}},
        {"a line from x 10 holds 51", 10, 50, chars(52), {{0, 51, 10, 50}, {51, 1, 10, 60}}},
        {"wrapping on the line at 230 stops", 0, 230, chars(60), {{0, 53, 0, 230}}},
        {"from row 234 only the first is drawn", 0, 234, "ABC", {{0, 1, 0, 234}}},
        {"from row 231 the line runs on, clipped", 0, 231, "ABC", {{0, 3, 0, 231}}},
        {"below the screen nothing shows", 5, 300, "AB", {{0, 1, 5, 300}}},
        {"from x 313 every glyph wraps",
         313,
         20,
         "ABC",
         {{0, 1, 313, 20}, {1, 1, 313, 30}, {2, 1, 313, 40}}},
        {"from x 319 every glyph wraps, clipped",
         319,
         100,
         "\x02\x02",
         {{0, 1, 319, 100}, {1, 1, 319, 110}}},
        {"left of the screen the first is clipped", -3, 10, "AB", {{0, 2, -3, 10}}},
        {"the empty string draws nothing", 40, 40, "", {}},
        {"spaces draw nothing", 40, 40, "   ", {}},
        {"codes 128 to 255 use the upper half", 0, 0, "\xC0\xE9\xFF\xA3", {{0, 4, 0, 0}}},
    };
    return cases;
}

TEST_F(Screen, PrintLaysTextOutInLinesAndDrawsOnlyForegroundPixels)
{
    int color = psp_sdl_rgb(255, 255, 255);
    for (const LayoutCase &c : layout_cases()) {
        SCOPED_TRACE(c.name);
        restore();
        psp_sdl_print(c.x, c.y, c.text.c_str(), color);
        Picture expected = before;
        for (const TextRun &run : c.runs) {
            for (int i = 0; i < run.count; i++) {
                unsigned char code = (unsigned char)c.text[run.first + i];
                paint_glyph(expected, run.x + 6 * i, run.y, code, color, 0, true, false);
            }
        }
        expect_screen(expected);
    }
}

// ---- glyphs and clipping ----

TEST_F(Screen, PutCharDrawsEachSideOfTheGlyphOnlyWhenAsked)
{
    const struct {
        int drawfg, drawbg;
    } cases[] = {{1, 1}, {1, 0}, {0, 1}, {0, 0}};
    int fg = psp_sdl_rgb(255, 0, 0);
    int bg = psp_sdl_rgb(0, 0, 255);
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "fg " << c.drawfg << " bg " << c.drawbg);
        restore();
        psp_sdl_put_char(100, 100, fg, bg, 'W', c.drawfg, c.drawbg);
        Picture expected = before;
        paint_glyph(expected, 100, 100, 'W', fg, bg, c.drawfg, c.drawbg);
        expect_screen(expected);
    }
}

TEST_F(Screen, GlyphsAcrossTheEdgesAreClippedPixelByPixel)
{
    const struct {
        int x, y;
    } corners[] = {{-3, -4}, {316, 100}, {318, 236}, {100, 233}, {-5, 235}, {317, -9}};
    int fg = psp_sdl_rgb(255, 255, 0);
    int bg = psp_sdl_rgb(0, 64, 0);
    for (const auto &c : corners) {
        SCOPED_TRACE(::testing::Message() << "glyph at " << c.x << ", " << c.y);
        restore();
        psp_sdl_put_char(c.x, c.y, fg, bg, 2, 1, 1);
        Picture expected = before;
        paint_glyph(expected, c.x, c.y, 2, fg, bg, true, true);
        expect_screen(expected);
    }
}

// ---- rectangles ----

// A span of pixels that a rectangle operation must reach: columns x0..x1, rows y0..y1.
struct Span {
    int x0, y0, x1, y1;
};

struct RectCase {
    const char *name;
    bool fill;
    int x, y, w, h, mode;
    // Pixels the spans cover are stored; in mode 1 those covered an odd number of times are
    // exclusive-ored, the others end as they were.
    std::vector<Span> spans;
};

const std::vector<RectCase> &rect_cases()
{
    static const std::vector<RectCase> cases = {
        {"fill 12 by 12 sets 13 by 13", true, 100, 100, 12, 12, 0, {{100, 100, 112, 112}}},
        {"the board frame",
         false,
         10,
         55,
         300,
         101,
         0,
         {{10, 55, 309, 55}, {10, 156, 309, 156}, {10, 55, 10, 155}, {310, 55, 310, 155}}},
        {"width 0 is one vertical line", false, 10, 56, 0, 100, 0, {{10, 56, 10, 155}}},
        {"mode 2 stores too",
         false,
         20,
         30,
         5,
         4,
         2,
         {{20, 30, 24, 30}, {20, 34, 24, 34}, {20, 30, 20, 33}, {25, 30, 25, 33}}},
        // Exclusive-or, run by run: the top-left corner lies on two runs and ends unchanged.
        {"outline in mode 1",
         false,
         20,
         30,
         5,
         4,
         1,
         {{20, 30, 24, 30}, {20, 34, 24, 34}, {20, 30, 20, 33}, {25, 30, 25, 33}}},
        // The four corners are left alone: each listed twice, so covered an even number of times.
        {"fill in mode 1",
         true,
         40,
         50,
         6,
         3,
         1,
         {{40, 50, 46, 53},
          {40, 50, 40, 50},
          {46, 50, 46, 50},
          {40, 53, 40, 53},
          {46, 53, 46, 53}}},
        {"fill over the top-left corner", true, -5, -5, 10, 10, 0, {{0, 0, 5, 5}}},
        {"fill over the bottom-right corner", true, 315, 235, 10, 10, 0, {{315, 235, 319, 239}}},
        {"fill larger than the screen", true, -10, -10, 400, 300, 0, {{0, 0, 319, 239}}},
        {"fill off the screen", true, 400, 300, 5, 5, 0, {}},
        {"fill of the largest size", true, 10, 10, INT_MAX, INT_MAX, 0, {{10, 10, 319, 239}}},
        {"fill in mode 1 over the corner", true, -5, -5, 10, 10, 1, {{0, 0, 5, 5}, {5, 5, 5, 5}}},
        {"outline wider than the screen", false, -5, 230, 400, 20, 0, {{0, 230, 319, 230}}},
        {"outline taller than the screen", false, 300, -3, 30, 250, 0, {{300, 0, 300, 239}}},
        {"outline far off the screen", false, -2000000000, -2000000000, 5, 5, 0, {}},
    };
    return cases;
}

TEST_F(Screen, RectanglesSetTheirRunsAndNothingElse)
{
    int color = psp_sdl_rgb(200, 120, 40);
    for (const RectCase &c : rect_cases()) {
        SCOPED_TRACE(c.name);
        restore();
        if (c.fill) {
            psp_sdl_fill_rectangle(c.x, c.y, c.w, c.h, color, c.mode);
        } else {
            psp_sdl_draw_rectangle(c.x, c.y, c.w, c.h, color, c.mode);
        }
        std::vector<int> covered(W * H, 0);
        for (const Span &s : c.spans) {
            for (int y = s.y0; y <= s.y1; y++) {
                for (int x = s.x0; x <= s.x1; x++) {
                    covered[y * W + x]++;
                }
            }
        }
        Picture expected = before;
        for (int i = 0; i < W * H; i++) {
            if (c.mode == 1 && covered[i] % 2 == 1) {
                expected[i] = (uint16_t)(before[i] ^ color);
            } else if (c.mode != 1 && covered[i] > 0) {
                expected[i] = (uint16_t)color;
            }
        }
        expect_screen(expected);
    }
}

TEST_F(Screen, FrameLeavesItsBottomRightCornerAlone)
{
    psp_sdl_draw_rectangle(10, 55, 300, 101, 0xFFFF, 0);
    EXPECT_EQ(at(310, 156), before[156 * W + 310]);
    EXPECT_EQ(at(309, 156), 0xFFFF);
    EXPECT_EQ(at(310, 155), 0xFFFF);
}

// ---- images under text ----

// An image whose every pixel has its own colour, in the given format.
SDL_Surface *make_image(int w, int h, int bpp, Uint32 rmask, Uint32 gmask, Uint32 bmask,
                        Uint32 amask)
{
    return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, bpp, rmask, gmask, bmask, amask);
}

// The 8-bit red, green and blue that the test images hold at (x, y).
void image_rgb(int x, int y, Uint8 &r, Uint8 &g, Uint8 &b)
{
    // Steps of 8: every image format of the tests holds these colours exactly.
    r = (Uint8)(x * 8);
    g = (Uint8)(y * 8 + 16);
    b = (Uint8)(248 - y * 8 - x / 32 * 8);
}

// Fills a true-colour image through its own format.
void paint_image(SDL_Surface *image)
{
    for (int y = 0; y < image->h; y++) {
        for (int x = 0; x < image->w; x++) {
            Uint8 r, g, b;
            image_rgb(x, y, r, g, b);
            Uint32 value = SDL_MapRGBA(image->format, r, g, b, 255);
            uint8_t *p =
                (uint8_t *)image->pixels + y * image->pitch + x * image->format->BytesPerPixel;
            memcpy(p, &value, image->format->BytesPerPixel);
        }
    }
}

// A picture as the image printer must leave it: the glyph's cell taken from the image.
void paint_image_glyph(Picture &pic, int x, int y, unsigned char code, int fg,
                       const std::function<int(int, int)> &image_color)
{
    for (int r = 0; r < 10; r++) {
        for (int k = 0; k < 6; k++) {
            if (x + k < 0 || x + k >= W || y + r < 0 || y + r >= H) {
                continue;
            }
            bool set = psp_font_6x10[code * 10 + r] & (0x20 >> k);
            pic[(y + r) * W + x + k] = (uint16_t)(set ? fg : image_color(x + k, y + r));
        }
    }
}

// The screen colour a test image must give at (x, y): black outside it.
int expected_image_color(const SDL_Surface *image, int x, int y)
{
    if (x < 0 || y < 0 || x >= image->w || y >= image->h) {
        return 0;
    }
    Uint8 r, g, b;
    image_rgb(x, y, r, g, b);
    return psp_sdl_rgb(r, g, b);
}

// The two image printers, each with its image slot.
struct ImagePrinter {
    const char *name;
    SDL_Surface **image;
    void (*print)(int, int, const char *, int);
    int (*sample)(int, int);
};

const ImagePrinter IMAGE_PRINTERS[] = {
    {"menu background", &back2_surface, psp_sdl_back2_print, psp_sdl_get_back2_color},
    {"board image", &back3_surface, psp_sdl_back3_print, psp_sdl_get_back3_color},
};

TEST_F(Screen, ImagePrintersRepaintWholeCellsFromTheImage)
{
    SDL_Surface *image = make_image(W, H, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0);
    paint_image(image);
    auto from_image = [&](int x, int y) { return expected_image_color(image, x, y); };
    int color = psp_sdl_rgb(255, 255, 255);
    const struct {
        int x, y;
        const char *text;
        int drawn; // glyphs drawn, left to right on the one line
    } cases[] = {{100, 100, "A B", 3}, {40, 20, " ", 1}, {316, 233, "\x02", 1}, {0, 234, "xyz", 1}};
    for (const ImagePrinter &printer : IMAGE_PRINTERS) {
        for (const auto &c : cases) {
            SCOPED_TRACE(::testing::Message() << printer.name << " '" << c.text << "'");
            for (int i = 0; i < W * H; i++) {
                at(i % W, i / W) = before[i];
            }
            *printer.image = image;
            printer.print(c.x, c.y, c.text, color);
            *printer.image = nullptr;
            Picture expected = before;
            for (int i = 0; i < c.drawn; i++) {
                paint_image_glyph(expected, c.x + 6 * i, c.y, (unsigned char)c.text[i], color,
                                  from_image);
            }
            expect_screen(expected);
        }
    }
    SDL_FreeSurface(image);
}

TEST_F(Screen, ImagePrintersDrawOnBlackCellsWithoutTheImage)
{
    int color = psp_sdl_rgb(0, 255, 0);
    for (const ImagePrinter &printer : IMAGE_PRINTERS) {
        SCOPED_TRACE(printer.name);
        restore();
        *printer.image = nullptr;
        printer.print(50, 60, "Hi ", color);
        Picture expected = before;
        for (int i = 0; i < 3; i++) {
            paint_glyph(expected, 50 + 6 * i, 60, (unsigned char)"Hi "[i], color, 0, true, true);
        }
        expect_screen(expected);
    }
}

TEST_F(Screen, ImagePrintersGiveBlackWhereASmallImageEnds)
{
    SDL_Surface *image = make_image(9, 13, 16, 0x7C00, 0x03E0, 0x001F, 0);
    paint_image(image);
    auto from_image = [&](int x, int y) { return expected_image_color(image, x, y); };
    int color = psp_sdl_rgb(255, 0, 255);
    for (const ImagePrinter &printer : IMAGE_PRINTERS) {
        SCOPED_TRACE(printer.name);
        restore();
        *printer.image = image;
        printer.print(4, 8, "ab", color);
        *printer.image = nullptr;
        Picture expected = before;
        paint_image_glyph(expected, 4, 8, 'a', color, from_image);
        paint_image_glyph(expected, 10, 8, 'b', color, from_image);
        expect_screen(expected);
    }
    SDL_FreeSurface(image);
}

// ---- image samplers ----

struct SamplerCase {
    const char *name;
    std::function<SDL_Surface *(void)> make;
};

// A 24-bit image laid out as a decoded JPEG: red, green and blue bytes in that order.
SDL_Surface *make_jpeg_like(void)
{
    Uint32 rmask = SDL_BYTEORDER == SDL_LIL_ENDIAN ? 0x0000FF : 0xFF0000;
    Uint32 bmask = SDL_BYTEORDER == SDL_LIL_ENDIAN ? 0xFF0000 : 0x0000FF;
    SDL_Surface *image = make_image(10, 7, 24, rmask, 0x00FF00, bmask, 0);
    for (int y = 0; y < image->h; y++) {
        for (int x = 0; x < image->w; x++) {
            uint8_t *p = (uint8_t *)image->pixels + y * image->pitch + x * 3;
            image_rgb(x, y, p[0], p[1], p[2]);
        }
    }
    return image;
}

// An 8-bit palette image whose colour index at (x, y) is x + 10 y.
SDL_Surface *make_palette(void)
{
    SDL_Surface *image = make_image(10, 7, 8, 0, 0, 0, 0);
    SDL_Color colors[70];
    for (int y = 0; y < 7; y++) {
        for (int x = 0; x < 10; x++) {
            SDL_Color &c = colors[x + 10 * y];
            image_rgb(x, y, c.r, c.g, c.b);
            ((uint8_t *)image->pixels)[y * image->pitch + x] = (uint8_t)(x + 10 * y);
        }
    }
    SDL_SetColors(image, colors, 0, 70);
    return image;
}

// A true-colour image of the given format filled through that format.
std::function<SDL_Surface *(void)> painted(int bpp, Uint32 r, Uint32 g, Uint32 b, Uint32 a)
{
    return [=]() {
        SDL_Surface *image = make_image(10, 7, bpp, r, g, b, a);
        paint_image(image);
        return image;
    };
}

TEST_F(Screen, SamplersReadThroughTheImagesOwnFormatAndGiveBlackOutside)
{
    const SamplerCase cases[] = {
        {"24-bit as a decoded JPEG", make_jpeg_like},
        {"8-bit palette", make_palette},
        {"32-bit with alpha", painted(32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000)},
        {"32-bit BGRA", painted(32, 0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF)},
        {"16-bit 5-5-5", painted(16, 0x7C00, 0x03E0, 0x001F, 0)},
    };
    const struct {
        int x, y;
    } spots[] = {{0, 0}, {3, 4}, {9, 6}, {10, 0}, {0, 7}, {-1, 3}, {3, -1}, {319, 239}};
    for (const SamplerCase &c : cases) {
        SDL_Surface *image = c.make();
        for (const ImagePrinter &printer : IMAGE_PRINTERS) {
            *printer.image = image;
            for (const auto &s : spots) {
                int expected = expected_image_color(image, s.x, s.y);
                EXPECT_EQ(printer.sample(s.x, s.y), expected)
                    << c.name << ", " << printer.name << " at " << s.x << ", " << s.y;
            }
            *printer.image = nullptr;
        }
        SDL_FreeSurface(image);
    }
}

TEST_F(Screen, TheDecodedBoardJpegIsReadAsRedGreenBlueBytes)
{
    test::WorkDir dir;
    dir.link_images();
    SDL_Surface *jpeg = IMG_Load("images/board.jpg");
    ASSERT_NE(jpeg, nullptr);
    ASSERT_EQ(jpeg->format->BytesPerPixel, 3);
    back3_surface = jpeg;
    const struct {
        int x, y;
    } spots[] = {{0, 0}, {17, 3}, {160, 120}, {319, 239}, {200, 31}};
    for (const auto &s : spots) {
        const uint8_t *p = (const uint8_t *)jpeg->pixels + s.y * jpeg->pitch + s.x * 3;
        EXPECT_EQ(psp_sdl_get_back3_color(s.x, s.y), psp_sdl_rgb(p[0], p[1], p[2]))
            << s.x << ", " << s.y;
    }
    back3_surface = nullptr;
    SDL_FreeSurface(jpeg);
}

TEST_F(Screen, SamplersGiveBlackWithoutAnImage)
{
    for (const ImagePrinter &printer : IMAGE_PRINTERS) {
        *printer.image = nullptr;
        EXPECT_EQ(printer.sample(5, 5), 0) << printer.name;
    }
}

} // namespace
