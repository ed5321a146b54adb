// The installed desktop game's places: its data found from the program's folder, and each file
// it writes in the player's XDG folders, after the environment.
#include "platform_paths.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace
{

namespace fs = std::filesystem;

// "@" at the start of a text stands for the case's own temporary folder.
std::string in_root(const std::string &root, const char *text)
{
    // The "@" itself is dropped and the root put in its place: with root
    // /tmp/mancala-paths-abc123, "@/home" becomes /tmp/mancala-paths-abc123/home. A text without
    // it, such as "conf" or "./help.txt", passes unchanged, which is how the cases give relative
    // values. The text must not be NULL, so callers test for that first.
    return text[0] == '@' ? root + (text + 1) : std::string(text);
}

// A temporary folder of the case, the environment's XDG variables and HOME put back afterwards.
class DesktopPaths : public ::testing::Test
{
  protected:
    // The position of a name here is also its index in had and saved, so the three arrays keep one
    // order and one length.
    static constexpr const char *VARIABLES[] = {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"};

    void SetUp() override
    {
        char pattern[] = "/tmp/mancala-paths-XXXXXX";
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array,
        // and root is copied from it only afterwards.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        for (size_t i = 0; i < std::size(VARIABLES); i++) {
            const char *value = getenv(VARIABLES[i]);
            // A variable that was unset and one that was set to nothing both leave an empty text
            // in saved; had tells them apart, so that TearDown unsets the first and sets the
            // second. The value is copied because getenv's pointer need not survive later changes
            // to the environment.
            had[i] = value != nullptr;
            saved[i] = value != nullptr ? value : "";
            unsetenv(VARIABLES[i]);
        }
    }

    void TearDown() override
    {
        for (size_t i = 0; i < std::size(VARIABLES); i++) {
            if (had[i]) {
                setenv(VARIABLES[i], saved[i].c_str(), 1);
            } else {
                unsetenv(VARIABLES[i]);
            }
        }
        fs::remove_all(root);
    }

    // Sets a variable ("@..." in the case's folder), or unsets it for NULL.
    void set(const char *variable, const char *value)
    {
        // NULL has to unset the variable, since an empty value would still be a variable that is
        // set.
        if (value == nullptr) {
            unsetenv(variable);
        } else {
            setenv(variable, in_root(root, value).c_str(), 1);
        }
    }

    void write(const std::string &path, const std::string &text)
    {
        // An ofstream makes no folders, so the parents come first. The stream is a temporary that
        // closes at the end of its statement, so the text is on disk before the code under test
        // reads it.
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << text;
    }

    std::string root;
    bool had[std::size(VARIABLES)] = {};
    std::string saved[std::size(VARIABLES)];
};

// Which folders stand beside the program, and where the data is then read from.
struct DataCase {
    const char *name;
    bool images_beside;
    bool share_beside;
    // Compared as text, not as a resolved folder: the ".." of the installed place is expected to
    // stay in the answer.
    const char *data;
    bool installed;
};

TEST_F(DesktopPaths, DataIsBesideTheProgramOrInstalledUnderShare)
{
    const DataCase cases[] = {
        {"portable folder", true, false, "@/usr/games", false},
        {"installed", false, true, "@/usr/games/../share/games/mancala", true},
        {"a portable folder wins", true, true, "@/usr/games", false},
        {"no data anywhere", false, false, "@/usr/games", false},
    };
    for (const DataCase &c : cases) {
        // Each row starts without the folders of the row before; otherwise the images folder of
        // "portable folder" would still be there for "installed".
        fs::remove_all(root + "/usr");
        fs::create_directories(root + "/usr/games");
        if (c.images_beside) {
            fs::create_directories(root + "/usr/games/images");
        }
        if (c.share_beside) {
            fs::create_directories(root + "/usr/share/games/mancala/images");
        }
        char data[PATH_MAX];
        // Starts as the opposite of what is expected, so a call that never sets it fails the
        // check.
        bool installed = !c.installed;
        platform_paths_data_folder((root + "/usr/games").c_str(), data, sizeof(data), &installed);
        EXPECT_EQ(data, in_root(root, c.data)) << c.name;
        EXPECT_EQ(installed, c.installed) << c.name;
    }
}

// The environment, a user-dirs.dirs file (where and what), a file's name, and where it goes
// (NULL: nowhere).
struct PlaceCase {
    const char *name;
    const char *home;
    const char *config_home;
    const char *state_home;
    // The folder that gets the user-dirs.dirs file. NULL writes no file, and user_dirs_text is
    // then not looked at, so it may be NULL too.
    const char *user_dirs;
    const char *user_dirs_text;
    const char *file;
    const char *path;
};

TEST_F(DesktopPaths, EachFileGoesToItsXdgFolder)
{
    const PlaceCase cases[] = {
        {"settings", "@/home", nullptr, nullptr, nullptr, nullptr, "./mancala.cfg",
         "@/home/.config/mancala/mancala.cfg"},
        {"settings' temporary file beside them", "@/home", nullptr, nullptr, nullptr, nullptr,
         "./mancala.cfg.tmp", "@/home/.config/mancala/mancala.cfg.tmp"},
        {"config home", "@/home", "@/conf", nullptr, nullptr, nullptr, "./mancala.cfg",
         "@/conf/mancala/mancala.cfg"},
        {"relative config home ignored", "@/home", "conf", nullptr, nullptr, nullptr,
         "./mancala.cfg", "@/home/.config/mancala/mancala.cfg"},
        {"config home without HOME", nullptr, "@/conf", nullptr, nullptr, nullptr, "./mancala.cfg",
         "@/conf/mancala/mancala.cfg"},
        {"kept game", "@/home", "@/conf", nullptr, nullptr, nullptr, "./mancala.state",
         "@/home/.local/state/mancala/mancala.state"},
        {"state home", "@/home", nullptr, "@/st", nullptr, nullptr, "./mancala.state.tmp",
         "@/st/mancala/mancala.state.tmp"},
        {"relative state home ignored", "@/home", nullptr, "st", nullptr, nullptr,
         "./mancala.state", "@/home/.local/state/mancala/mancala.state"},
        {"screenshot", "@/home", nullptr, nullptr, nullptr, nullptr, "./scr/screenshot_3.png",
         "@/home/Pictures/Mancala/screenshot_3.png"},
        {"pictures named under HOME", "@/home", nullptr, nullptr, "@/home/.config",
         "# a comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
         "./scr/screenshot_0.png", "@/home/Bilder/Mancala/screenshot_0.png"},
        {"pictures named absolute, in the config home", "@/home", "@/conf", nullptr, "@/conf",
         "XDG_PICTURES_DIR=\"@/pics\"\n", "./scr/screenshot_9.png",
         "@/pics/Mancala/screenshot_9.png"},
        {"pictures named relative ignored", "@/home", nullptr, nullptr, "@/home/.config",
         "XDG_PICTURES_DIR=\"Bilder\"\n", "./scr/screenshot_1.png",
         "@/home/Pictures/Mancala/screenshot_1.png"},
        {"user-dirs of another config home ignored", "@/home", "@/conf", nullptr, "@/home/.config",
         "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "./scr/screenshot_1.png",
         "@/home/Pictures/Mancala/screenshot_1.png"},
        {"data file unchanged", "@/home", nullptr, nullptr, nullptr, nullptr, "./help.txt",
         "./help.txt"},
        {"no HOME", nullptr, nullptr, nullptr, nullptr, nullptr, "./mancala.cfg", nullptr},
        {"no HOME, screenshot", nullptr, "@/conf", nullptr, nullptr, nullptr,
         "./scr/screenshot_0.png", nullptr},
        {"relative HOME", "home", nullptr, nullptr, nullptr, nullptr, "./mancala.state", nullptr},
        {"HOME not a folder", "@/file", nullptr, nullptr, nullptr, nullptr, "./mancala.cfg",
         nullptr},
    };
    for (const PlaceCase &c : cases) {
        // This takes away the root itself, and the next line makes it again along with home. No
        // user-dirs.dirs of an earlier row can then decide where a later screenshot goes.
        fs::remove_all(root);
        fs::create_directories(root + "/home");
        // A plain file for the row whose HOME exists but is no folder.
        write(root + "/file", "not a folder");
        if (c.user_dirs != nullptr) {
            std::string text = c.user_dirs_text;
            // Only an "@" right after a quote is replaced, and the quote is kept:
            // XDG_PICTURES_DIR="@/pics" gets the root before /pics. A "$HOME" is left as it is,
            // for the code under test to expand.
            size_t at = text.find("\"@");
            if (at != std::string::npos) {
                text.replace(at + 1, 1, root);
            }
            write(in_root(root, c.user_dirs) + "/user-dirs.dirs", text);
        }
        set("HOME", c.home);
        set("XDG_CONFIG_HOME", c.config_home);
        set("XDG_STATE_HOME", c.state_home);
        char path[PATH_MAX];
        // Asked for reading (false), so most rows get a path although its folders do not exist.
        bool found = platform_paths_user_file(c.file, false, path, sizeof(path));
        EXPECT_EQ(found, c.path != nullptr) << c.name;
        // A wrong answer has already been reported above. Here the path is compared only if one
        // was both given and expected, because in_root cannot take a NULL.
        if (found && c.path != nullptr) {
            EXPECT_EQ(path, in_root(root, c.path)) << c.name;
        }
    }
}

// Reading makes nothing; writing makes the missing folders, private ones for the settings and the
// kept game.
TEST_F(DesktopPaths, WritingMakesTheFolder)
{
    const struct {
        const char *file;
        const char *folder;
        mode_t mode;
    } cases[] = {
        {"./mancala.cfg.tmp", "@/home/.config/mancala", 0700},
        {"./mancala.state", "@/home/.local/state/mancala", 0700},
        {"./scr/screenshot_2.png", "@/home/Pictures/Mancala", 0755},
    };
    // The mask is fixed so that the expected modes do not hang on the one the tests were started
    // with: 022 takes nothing from 0700, and leaves 0755 as it is or makes it out of 0777.
    mode_t old_mask = umask(022);
    set("HOME", "@/home");
    // Only home exists beforehand, so the levels between, such as .local and .local/state, have to
    // be made as well.
    fs::create_directories(root + "/home");
    for (const auto &c : cases) {
        char path[PATH_MAX];
        // The reading call must come before the writing one, which makes the folder and would
        // leave nothing to check.
        ASSERT_TRUE(platform_paths_user_file(c.file, false, path, sizeof(path))) << c.file;
        EXPECT_FALSE(fs::exists(in_root(root, c.folder))) << c.file << ": made for reading";
        ASSERT_TRUE(platform_paths_user_file(c.file, true, path, sizeof(path))) << c.file;
        struct stat info;
        ASSERT_EQ(stat(in_root(root, c.folder).c_str(), &info), 0) << c.file;
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << c.file;
        // st_mode also holds the file's type, so only the permission bits are compared, and
        // exactly: a wider mode fails as much as a narrower one.
        EXPECT_EQ(info.st_mode & 0777, c.mode) << c.file;
        EXPECT_FALSE(fs::exists(path)) << c.file << ": only the folder is made";
    }
    umask(old_mask);
}

// A folder that cannot be made (a file where it should be) is no place: the reason is said once a
// run, naming the folder, and reading says nothing.
TEST_F(DesktopPaths, FolderThatCannotBeMadeIsSaidOnce)
{
    set("HOME", "@/home");
    // The file takes the very name the folder needs, while its parents are real folders, so only
    // the last step of making the path can fail.
    write(root + "/home/.local/state/mancala", "a file, not a folder");
    char path[PATH_MAX];
    ::testing::internal::CaptureStderr();
    // Reading still gets its path here, as the blocked folder matters only to a caller that wants
    // to write.
    EXPECT_TRUE(platform_paths_user_file("./mancala.state", false, path, sizeof(path)));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "reading makes nothing";
    ::testing::internal::CaptureStderr();
    // Cleared so that the ENOTDIR below can only come from the call between; errno is read before
    // the next call, which could change it.
    errno = 0;
    EXPECT_FALSE(platform_paths_user_file("./mancala.state", true, path, sizeof(path)));
    EXPECT_EQ(errno, ENOTDIR);
    // Another file of the same folder, refused under the same capture: the comparison with the
    // whole text below also proves that this second refusal added no line.
    EXPECT_FALSE(platform_paths_user_file("./mancala.state.lock", true, path, sizeof(path)));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "unable to make the folder " + root +
                  "/home/.local/state/mancala: something else than a folder stands there\n");
}

// A path longer than the room for it is no place at all, not a cut one.
TEST_F(DesktopPaths, PathThatDoesNotFitIsNoPlace)
{
    set("HOME", "@/home");
    fs::create_directories(root + "/home");
    // The root alone takes 25 characters and /home/.config/mancala/mancala.cfg another 33, so the
    // path needs 59 bytes with its ending zero. HOME is valid and its folder exists, which leaves
    // the length as the reason for the refusal.
    char path[32];
    EXPECT_FALSE(platform_paths_user_file("./mancala.cfg", false, path, sizeof(path)));
}

} // namespace
