// Screenshots: the PNG file of the back buffer, its numbering 0 to 9, and the files that could
// not be written: reported, an unfinished one removed, whatever else stood there left alone.
#include "psp_global.h"
#include "psp_sdl.h"

#include "fake_platform.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <png.h>

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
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
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(psp_sdl_save_screenshot(), 1) << c.file;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "a written file is not reported";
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

// Files of this process may grow to a few bytes only, as on a full disk: a write past them fails
// (EFBIG) instead of ending the process. Room enough for the one line of standard error the test
// captures into a file.
class FullDisk
{
  public:
    FullDisk()
    {
        EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
        old_signal = signal(SIGXFSZ, SIG_IGN);
        rlimit small = old_limit;
        small.rlim_cur = 120;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    ~FullDisk()
    {
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &old_limit), 0);
        signal(SIGXFSZ, old_signal);
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

  private:
    rlimit old_limit;
    void (*old_signal)(int);
};

// The one line that tells which screenshot file could not be written and why.
std::string unwritten(const std::string &path, const char *why)
{
    return "unable to write " + path + ": " + why + "\n";
}

// A screenshot that cannot be finished, and why.
struct FailureCase {
    const char *name;
    uint16_t (*screen)(int, int);
    bool old_screenshot; // a regular screenshot_5.png from before is overwritten
    bool no_write_struct;
    bool no_info_struct;
    int error;
};

TEST_F(Screenshot, AFileThatCannotBeFinishedIsReportedAndRemoved)
{
    const FailureCase cases[] = {
        {"full disk, found when the file is closed", plain, false, false, false, EFBIG},
        {"full disk, found by the encoder", noise, false, false, false, EFBIG},
        {"full disk over an old screenshot", noise, true, false, false, EFBIG},
        {"no encoder", plain, false, true, false, ENOMEM},
        {"no encoder information", plain, false, false, true, ENOMEM},
    };
    for (const FailureCase &c : cases) {
        SCOPED_TRACE(c.name);
        fill(c.screen);
        if (c.old_screenshot) {
            dir.write("scr/screenshot_5.png", "an old screenshot");
        }
        fail_write_struct = c.no_write_struct;
        fail_info_struct = c.no_info_struct;
        MANCALA.screenshot_id = 5;
        ::testing::internal::CaptureStderr();
        if (c.error == EFBIG) {
            FullDisk full;
            EXPECT_EQ(psp_sdl_save_screenshot(), 0);
        } else {
            EXPECT_EQ(psp_sdl_save_screenshot(), 0);
        }
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  unwritten("./scr/screenshot_5.png", strerror(c.error)));
        fail_write_struct = false;
        fail_info_struct = false;
        EXPECT_FALSE(exists("scr/screenshot_5.png"));
        EXPECT_EQ(MANCALA.screenshot_id, 6);
    }
    EXPECT_EQ(psp_sdl_save_png("scr/after.png"), 1) << "the encoder works again";
}

// A place where the screenshot cannot go: how it is made, why the file cannot be written there,
// and a check that everything standing there was left as it was.
struct UnwritablePlace {
    const char *name;
    void (*make)(const test::WorkDir &dir);
    const char *why; // strerror's text is taken for an error number, else this text
    int error;
    void (*left_alone)(const test::WorkDir &dir);
};

// The target of a link, and what it holds.
constexpr const char *MINE = "my own picture";

// Something that reads a FIFO for the case that needs one.
int fifo_reader = -1;

const UnwritablePlace UNWRITABLE[] = {
    {"NoScrFolder", [](const test::WorkDir &) { ASSERT_EQ(rmdir("scr"), 0); }, nullptr, ENOENT,
     [](const test::WorkDir &) { EXPECT_FALSE(exists("scr")); }},
    {"ScrIsAFile",
     [](const test::WorkDir &dir) {
         ASSERT_EQ(rmdir("scr"), 0);
         dir.write("scr", "notes");
     },
     nullptr, ENOTDIR, [](const test::WorkDir &dir) { EXPECT_EQ(dir.read("scr"), "notes"); }},
    {"LinkToAFile",
     [](const test::WorkDir &dir) {
         dir.write("mine.png", MINE);
         ASSERT_EQ(symlink("../mine.png", "scr/screenshot_5.png"), 0);
     },
     nullptr, ELOOP,
     [](const test::WorkDir &dir) {
         char target[64] = {};
         EXPECT_GT(readlink("scr/screenshot_5.png", target, sizeof(target) - 1), 0);
         EXPECT_STREQ(target, "../mine.png");
         EXPECT_EQ(dir.read("mine.png"), MINE);
     }},
    {"LinkToNothing",
     [](const test::WorkDir &) { ASSERT_EQ(symlink("../made.png", "scr/screenshot_5.png"), 0); },
     nullptr, ELOOP,
     [](const test::WorkDir &) {
         EXPECT_TRUE(exists("scr/screenshot_5.png"));
         EXPECT_FALSE(exists("made.png")) << "nothing is created through the link";
     }},
    {"Folder", [](const test::WorkDir &) { ASSERT_EQ(mkdir("scr/screenshot_5.png", 0755), 0); },
     nullptr, EISDIR,
     [](const test::WorkDir &) {
         struct stat info;
         ASSERT_EQ(lstat("scr/screenshot_5.png", &info), 0);
         EXPECT_TRUE(S_ISDIR(info.st_mode));
     }},
    {"FifoSomebodyReads",
     [](const test::WorkDir &) {
         ASSERT_EQ(mkfifo("scr/screenshot_5.png", 0644), 0);
         fifo_reader = open("scr/screenshot_5.png", O_RDONLY | O_NONBLOCK);
         ASSERT_GE(fifo_reader, 0);
     },
     "not a regular file", 0,
     [](const test::WorkDir &) {
         char byte;
         EXPECT_EQ(read(fifo_reader, &byte, 1), 0) << "nothing was written into the FIFO";
         close(fifo_reader);
         struct stat info;
         ASSERT_EQ(lstat("scr/screenshot_5.png", &info), 0);
         EXPECT_TRUE(S_ISFIFO(info.st_mode));
     }},
};

// Names an unwritable place in test output.
void PrintTo(const UnwritablePlace &place, std::ostream *out)
{
    *out << place.name;
}

class UnwritableShot : public Screenshot, public ::testing::WithParamInterface<UnwritablePlace>
{
};

TEST_P(UnwritableShot, IsReportedLeftAloneAndTheNumberAdvances)
{
    const UnwritablePlace &place = GetParam();
    place.make(dir);
    MANCALA.screenshot_id = 5;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(psp_sdl_save_screenshot(), 0);
    EXPECT_EQ(
        ::testing::internal::GetCapturedStderr(),
        unwritten("./scr/screenshot_5.png", place.error != 0 ? strerror(place.error) : place.why));
    EXPECT_EQ(MANCALA.screenshot_id, 6);
    place.left_alone(dir);
}

INSTANTIATE_TEST_SUITE_P(Screenshot, UnwritableShot, ::testing::ValuesIn(UNWRITABLE),
                         [](const ::testing::TestParamInfo<UnwritablePlace> &info) {
                             return std::string(info.param.name);
                         });

// A FIFO nobody reads at the name: the game does not wait for a reader, says so and goes on.
TEST_F(Screenshot, FifoNobodyReadsIsReportedWithoutWaiting)
{
    MANCALA.screenshot_id = 5;
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(test::returns_without_fifo_partner(
        "scr/screenshot_5.png", test::FifoEnd::game_writes, "", [] { psp_sdl_save_screenshot(); }))
        << "the screenshot waited for a reader";
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              unwritten("./scr/screenshot_5.png", strerror(ENXIO)));
    EXPECT_EQ(MANCALA.screenshot_id, 6);
    struct stat info;
    ASSERT_EQ(lstat("scr/screenshot_5.png", &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

} // namespace
