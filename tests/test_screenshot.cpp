// Screenshots: the PNG file of the back buffer, its numbering 0 to 9, and the files that could
// not be written, which are never left behind.
#include "psp_global.h"
#include "psp_sdl.h"

#include "fake_platform.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <png.h>

#include <dlfcn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

// The encoder's constructors, with a switch that makes them fail as if memory had run out.
namespace
{
bool fail_write_struct = false;
bool fail_info_struct = false;
} // namespace

// libpng's write structure, or none while fail_write_struct is set.
png_structp png_create_write_struct(png_const_charp version, png_voidp error_ptr,
                                    png_error_ptr error_fn, png_error_ptr warn_fn)
{
    typedef png_structp (*Create)(png_const_charp, png_voidp, png_error_ptr, png_error_ptr);
    static Create real = (Create)dlsym(RTLD_NEXT, "png_create_write_struct");
    return fail_write_struct ? nullptr : real(version, error_ptr, error_fn, warn_fn);
}

// libpng's information structure, or none while fail_info_struct is set.
png_infop png_create_info_struct(png_const_structrp png)
{
    typedef png_infop (*Create)(png_const_structrp);
    static Create real = (Create)dlsym(RTLD_NEXT, "png_create_info_struct");
    return fail_info_struct ? nullptr : real(png);
}

namespace
{

// A PNG file as read back: its header and its pixels as red, green, blue bytes.
struct PngFile {
    bool ok = false;
    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, color_type = 0, interlace = 0;
    std::vector<png_byte> rgb;
    std::vector<std::string> chunks;
};

// The chunk names of a PNG file, in order.
std::vector<std::string> chunk_names(const std::string &bytes)
{
    std::vector<std::string> names;
    for (size_t at = 8; at + 8 <= bytes.size();) {
        const unsigned char *p = (const unsigned char *)bytes.data() + at;
        size_t length = (size_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3];
        names.push_back(bytes.substr(at + 4, 4));
        at += 12 + length;
    }
    return names;
}

// Reads a PNG file back; ok only for an 8-bit RGB image read to its end.
PngFile read_png(const std::string &path)
{
    PngFile result;
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return result;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(file);
        result.ok = false;
        return result;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    png_get_IHDR(png, info, &result.width, &result.height, &result.bit_depth, &result.color_type,
                 &result.interlace, nullptr, nullptr);
    if (result.bit_depth == 8 && result.color_type == PNG_COLOR_TYPE_RGB) {
        result.rgb.resize(result.width * result.height * 3);
        for (png_uint_32 y = 0; y < result.height; y++) {
            png_read_row(png, &result.rgb[y * result.width * 3], nullptr);
        }
        png_read_end(png, nullptr);
        result.ok = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    return result;
}

// True when anything, even a dangling link, stands at the path.
bool exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// A working folder with its scr folder and the screen open.
class Screenshot : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_EQ(mkdir("scr", 0755), 0);
        test::start_game();
        MANCALA.screenshot_id = 0;
    }

    // Sets every pixel of the back buffer from the function.
    void fill(uint16_t (*pixel)(int x, int y))
    {
        for (int y = 0; y < 240; y++) {
            for (int x = 0; x < 320; x++) {
                *psp_sdl_get_vram_addr(x, y) = pixel(x, y);
            }
        }
    }

    test::WorkDir dir;
};

// A screen that runs through the pixel values in steps of 7.
uint16_t every_value(int x, int y)
{
    return (uint16_t)((y * 320 + x) * 7);
}

TEST_F(Screenshot, TheFileIsA320By240RgbPngOfTheBackBuffer)
{
    fill(every_value);
    *psp_sdl_get_vram_addr(0, 0) = 0xFFFF;
    *psp_sdl_get_vram_addr(1, 0) = (uint16_t)psp_sdl_rgb(112, 32, 10);
    *psp_sdl_get_vram_addr(2, 0) = 0;
    EXPECT_EQ(psp_sdl_save_png("shot.png"), 1);
    PngFile shot = read_png("shot.png");
    ASSERT_TRUE(shot.ok);
    EXPECT_EQ(shot.width, 320u);
    EXPECT_EQ(shot.height, 240u);
    EXPECT_EQ(shot.bit_depth, 8);
    EXPECT_EQ(shot.color_type, PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(shot.interlace, PNG_INTERLACE_NONE);
    EXPECT_EQ(chunk_names(dir.read("shot.png")),
              (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    const struct {
        int x;
        int r, g, b;
    } known[] = {{0, 248, 252, 248}, {1, 112, 32, 8}, {2, 0, 0, 0}};
    for (const auto &k : known) {
        EXPECT_EQ(shot.rgb[k.x * 3 + 0], k.r) << "red at " << k.x;
        EXPECT_EQ(shot.rgb[k.x * 3 + 1], k.g) << "green at " << k.x;
        EXPECT_EQ(shot.rgb[k.x * 3 + 2], k.b) << "blue at " << k.x;
    }
    // Every other pixel: 5-bit red and blue in steps of 8, 6-bit green in steps of 4.
    int wrong = 0;
    for (int i = 3; i < 320 * 240; i++) {
        uint16_t p = every_value(i % 320, i / 320);
        const png_byte *rgb = &shot.rgb[i * 3];
        wrong += rgb[0] != (p >> 11) * 8 || rgb[1] != ((p >> 5) & 63) * 4 || rgb[2] != (p & 31) * 8;
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(Screenshot, NumbersRunFromZeroToNineInTurn)
{
    const struct {
        int id;
        const char *file;
        int next;
    } cases[] = {{0, "scr/screenshot_0.png", 1},
                 {4, "scr/screenshot_4.png", 5},
                 {9, "scr/screenshot_9.png", 0}};
    for (const auto &c : cases) {
        MANCALA.screenshot_id = c.id;
        EXPECT_EQ(psp_sdl_save_screenshot(), 1) << c.file;
        EXPECT_TRUE(read_png(c.file).ok) << c.file;
        EXPECT_EQ(MANCALA.screenshot_id, c.next) << c.file;
    }
    EXPECT_FALSE(exists("scr/screenshot_1.png"));
}

TEST_F(Screenshot, AfterNineTheNextOverwritesScreenshotZero)
{
    dir.write("scr/screenshot_0.png", "an old screenshot");
    MANCALA.screenshot_id = 9;
    psp_sdl_save_screenshot();
    psp_sdl_clear_screen(psp_sdl_rgb(255, 0, 0));
    psp_sdl_save_screenshot();
    EXPECT_EQ(MANCALA.screenshot_id, 1);
    PngFile shot = read_png("scr/screenshot_0.png");
    ASSERT_TRUE(shot.ok);
    EXPECT_EQ(shot.rgb[0], 248);
    EXPECT_EQ(shot.rgb[1], 0);
}

TEST_F(Screenshot, WithoutTheFolderTheNumberStillAdvances)
{
    ASSERT_EQ(rmdir("scr"), 0);
    MANCALA.screenshot_id = 3;
    EXPECT_EQ(psp_sdl_save_screenshot(), 0);
    EXPECT_EQ(MANCALA.screenshot_id, 4);
    EXPECT_FALSE(exists("scr"));
}

// A screen of one colour, which compresses to a few bytes.
uint16_t plain(int, int)
{
    return 0x1234;
}

// Noise that does not compress: the encoder itself meets the full disk part way.
uint16_t noise(int x, int y)
{
    uint32_t v = (uint32_t)(y * 320 + x) * 2654435761u;
    return (uint16_t)(v >> 13);
}

// A screenshot that cannot be finished, and why.
struct FailureCase {
    const char *name;
    uint16_t (*screen)(int, int);
    bool no_write_struct;
    bool no_info_struct;
};

TEST_F(Screenshot, AFileThatCannotBeFinishedIsRemoved)
{
    const FailureCase cases[] = {
        {"full disk, found when the file is closed", plain, false, false},
        {"full disk, found by the encoder", noise, false, false},
        {"no encoder", plain, true, false},
        {"no encoder information", plain, false, true},
    };
    for (const FailureCase &c : cases) {
        SCOPED_TRACE(c.name);
        fill(c.screen);
        bool to_full_disk = !c.no_write_struct && !c.no_info_struct;
        if (to_full_disk) {
            ASSERT_EQ(symlink("/dev/full", "scr/screenshot_5.png"), 0);
        }
        fail_write_struct = c.no_write_struct;
        fail_info_struct = c.no_info_struct;
        MANCALA.screenshot_id = 5;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(psp_sdl_save_screenshot(), 0);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "nothing is reported";
        fail_write_struct = false;
        fail_info_struct = false;
        EXPECT_FALSE(exists("scr/screenshot_5.png"));
        EXPECT_EQ(MANCALA.screenshot_id, 6);
        ASSERT_TRUE(exists("/dev/full"));
    }
    EXPECT_EQ(psp_sdl_save_png("scr/after.png"), 1) << "the encoder works again";
}

} // namespace
