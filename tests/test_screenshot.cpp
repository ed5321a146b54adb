// Screenshots: the PNG file of the back buffer, its number (the first free one: nothing that
// stands in the folder is ever replaced or followed), and the files that could not be written:
// reported, an unfinished one removed, whatever else stood there left alone.
#include "psp_global.h"
#include "psp_sdl.h"

#include "fake_platform.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <png.h>

#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

// The encoder's constructors, with a switch that makes them fail as if memory had run out.
namespace
{
bool fail_write_struct = false;
bool fail_info_struct = false;
const char *hidden_from_lookups = nullptr;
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

// The system's look at a name, which once does not see the name set in hidden_from_lookups: a
// file that appears there between the writer's look and its creating the file.
extern "C" int lstat(const char *__restrict path, struct stat *__restrict info) noexcept
{
    typedef int (*Look)(const char *, struct stat *);
    static Look real = (Look)dlsym(RTLD_NEXT, "lstat");
    if (hidden_from_lookups != nullptr && strcmp(path, hidden_from_lookups) == 0) {
        hidden_from_lookups = nullptr;
        errno = ENOENT;
        return -1;
    }
    return real(path, info);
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

// What stands at one name: its type, and its bytes or a link's target.
struct Entry {
    mode_t type;
    std::string content;
    bool operator==(const Entry &other) const
    {
        return type == other.type && content == other.content;
    }
};

// Everything under the working folder, by path, without following links.
std::map<std::string, Entry> everything(const std::string &folder = ".")
{
    std::map<std::string, Entry> found;
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return found;
    }
    while (dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        std::string path = folder == "." ? name : folder + "/" + name;
        struct stat info;
        if (lstat(path.c_str(), &info) != 0) {
            continue;
        }
        Entry &kept = found[path];
        kept.type = info.st_mode & S_IFMT;
        if (S_ISREG(info.st_mode)) {
            std::ifstream in(path, std::ios::binary);
            kept.content.assign(std::istreambuf_iterator<char>(in), {});
        } else if (S_ISLNK(info.st_mode)) {
            char target[256] = {};
            kept.content = readlink(path.c_str(), target, sizeof(target) - 1) > 0 ? target : "";
        } else if (S_ISDIR(info.st_mode)) {
            std::map<std::string, Entry> inside = everything(path);
            found.insert(inside.begin(), inside.end());
        }
    }
    closedir(dir);
    return found;
}

// Older screenshots 0 up to count-1, each with a text of its own.
void older_shots(const test::WorkDir &dir, int count)
{
    for (int k = 0; k < count; k++) {
        dir.write("scr/screenshot_" + std::to_string(k) + ".png",
                  "screenshot " + std::to_string(k));
    }
}

// What stands in the screenshot folder before a screenshot, and the numbers it then takes: the
// one written and the one the menu shows after it.
struct FreeNumberCase {
    const char *name;
    void (*make)(const test::WorkDir &dir);
    int written;
    int next;
};

const FreeNumberCase FREE_NUMBERS[] = {
    {"NothingYet", [](const test::WorkDir &) {}, 0, 1},
    {"ZeroAndOneThere", [](const test::WorkDir &dir) { older_shots(dir, 2); }, 2, 3},
    {"PastNine", [](const test::WorkDir &dir) { older_shots(dir, 12); }, 12, 13},
    {"AGapIsFilledFirst",
     [](const test::WorkDir &dir) {
         older_shots(dir, 4);
         ASSERT_EQ(unlink("scr/screenshot_1.png"), 0);
     },
     1, 4},
    {"LinkToAFileIsSkipped",
     [](const test::WorkDir &dir) {
         dir.write("mine.png", "my own picture");
         ASSERT_EQ(symlink("../mine.png", "scr/screenshot_0.png"), 0);
     },
     1, 2},
    {"LinkToNothingIsSkipped",
     [](const test::WorkDir &) { ASSERT_EQ(symlink("../made.png", "scr/screenshot_0.png"), 0); }, 1,
     2},
    {"FolderIsSkipped",
     [](const test::WorkDir &) { ASSERT_EQ(mkdir("scr/screenshot_0.png", 0755), 0); }, 1, 2},
    {"FifoIsSkippedWithoutWaiting",
     [](const test::WorkDir &) { ASSERT_EQ(mkfifo("scr/screenshot_0.png", 0644), 0); }, 1, 2},
    {"ANameTakenAfterTheLookIsNotReplaced",
     [](const test::WorkDir &dir) {
         older_shots(dir, 1);
         hidden_from_lookups = "./scr/screenshot_0.png";
     },
     1, 2},
};

// Names a case in test output.
void PrintTo(const FreeNumberCase &c, std::ostream *out)
{
    *out << c.name;
}

class FreeNumber : public Screenshot, public ::testing::WithParamInterface<FreeNumberCase>
{
  protected:
    void TearDown() override
    {
        hidden_from_lookups = nullptr;
    }
};

TEST_P(FreeNumber, TheScreenshotTakesTheFirstFreeNumberAndReplacesNothing)
{
    const FreeNumberCase &c = GetParam();
    c.make(dir);
    std::map<std::string, Entry> before = everything();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(psp_sdl_save_screenshot(), 1);
    std::string said = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    std::string name = "scr/screenshot_" + std::to_string(c.written) + ".png";
    EXPECT_EQ(said, "screenshot saved to " + dir.path() + "/" + name + "\n");
    EXPECT_TRUE(read_png(name).ok);
    std::map<std::string, Entry> after = everything();
    EXPECT_EQ(after.erase(name), 1u);
    EXPECT_TRUE(after == before) << "something that stood there was changed";
    EXPECT_EQ(MANCALA.screenshot_id, c.next);
}

INSTANTIATE_TEST_SUITE_P(Screenshot, FreeNumber, ::testing::ValuesIn(FREE_NUMBERS),
                         [](const ::testing::TestParamInfo<FreeNumberCase> &info) {
                             return std::string(info.param.name);
                         });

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
    int older; // older screenshots 0 up to this one less stand in the folder
    bool no_write_struct;
    bool no_info_struct;
    int error;
};

TEST_F(Screenshot, AFileThatCannotBeFinishedIsReportedAndRemoved)
{
    const FailureCase cases[] = {
        {"full disk, found when the file is closed", plain, 0, false, false, EFBIG},
        {"full disk, found by the encoder", noise, 0, false, false, EFBIG},
        {"full disk beside older screenshots", noise, 2, false, false, EFBIG},
        {"no encoder", plain, 0, true, false, ENOMEM},
        {"no encoder information", plain, 0, false, true, ENOMEM},
    };
    for (const FailureCase &c : cases) {
        SCOPED_TRACE(c.name);
        fill(c.screen);
        older_shots(dir, c.older);
        std::map<std::string, Entry> before = everything();
        fail_write_struct = c.no_write_struct;
        fail_info_struct = c.no_info_struct;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        if (c.error == EFBIG) {
            FullDisk full;
            EXPECT_EQ(psp_sdl_save_screenshot(), 0);
        } else {
            EXPECT_EQ(psp_sdl_save_screenshot(), 0);
        }
        std::string name = "scr/screenshot_" + std::to_string(c.older) + ".png";
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  unwritten("./" + name, strerror(c.error)));
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "no saved picture to name";
        fail_write_struct = false;
        fail_info_struct = false;
        EXPECT_TRUE(everything() == before) << "the unfinished file is left, or an older changed";
        EXPECT_EQ(MANCALA.screenshot_id, c.older) << "the number is still free";
        for (int k = 0; k < c.older; k++) {
            unlink(("scr/screenshot_" + std::to_string(k) + ".png").c_str());
        }
    }
    EXPECT_EQ(psp_sdl_save_png("scr/after.png"), 1) << "the encoder works again";
}

// A place where the screenshot cannot go: how it is made, why the file cannot be written there,
// and a check that everything standing there was left as it was.
struct UnwritablePlace {
    const char *name;
    void (*make)(const test::WorkDir &dir);
    int error;
    void (*left_alone)(const test::WorkDir &dir);
};

const UnwritablePlace UNWRITABLE[] = {
    {"NoScrFolder", [](const test::WorkDir &) { ASSERT_EQ(rmdir("scr"), 0); }, ENOENT,
     [](const test::WorkDir &) { EXPECT_FALSE(exists("scr")); }},
    {"ScrIsAFile",
     [](const test::WorkDir &dir) {
         ASSERT_EQ(rmdir("scr"), 0);
         dir.write("scr", "notes");
     },
     ENOTDIR, [](const test::WorkDir &dir) { EXPECT_EQ(dir.read("scr"), "notes"); }},
};

// Names an unwritable place in test output.
void PrintTo(const UnwritablePlace &place, std::ostream *out)
{
    *out << place.name;
}

class UnwritableShot : public Screenshot, public ::testing::WithParamInterface<UnwritablePlace>
{
};

TEST_P(UnwritableShot, IsReportedAndLeftAlone)
{
    const UnwritablePlace &place = GetParam();
    place.make(dir);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(psp_sdl_save_screenshot(), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              unwritten("./scr/screenshot_0.png", strerror(place.error)));
    EXPECT_EQ(MANCALA.screenshot_id, 0);
    place.left_alone(dir);
}

INSTANTIATE_TEST_SUITE_P(Screenshot, UnwritableShot, ::testing::ValuesIn(UNWRITABLE),
                         [](const ::testing::TestParamInfo<UnwritablePlace> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
