// The settings file and the screenshots go where the machine says their place is, and when it
// has none the game goes on without them and says so once.
#include "fake_platform.h"
#include "psp_global.h"
#include "psp_sdl.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <string>

namespace
{

constexpr const char *SAVED = "psp_cpu_clock=230\nmancala_game_mode=1\nmancala_game_rules=1\n"
                              "mancala_level=6\nmancala_init_stones=7\n";

// The names in a folder.
std::set<std::string> names_in(const std::string &folder)
{
    std::set<std::string> names;
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return names;
    }
    for (dirent *entry = readdir(dir); entry != nullptr; entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.insert(name);
        }
    }
    closedir(dir);
    return names;
}

// A started game in a program folder with its scr/ folder, and a folder of the player's own.
class FilePlaces : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_EQ(mkdir("scr", 0755), 0);
        ASSERT_EQ(mkdir("player", 0700), 0);
        test::start_game();
        player = dir.path() + "/player";
    }

    void TearDown() override
    {
        fake::reset();
    }

    void set_saved_values(void)
    {
        MANCALA.cpu_clock = 230;
        MANCALA.game_mode = 1;
        MANCALA.game_rules = 1;
        MANCALA.level = 6;
        MANCALA.init_stones = 7;
    }

    test::WorkDir dir;
    std::string player;
};

TEST_F(FilePlaces, SettingsAreSavedAndReadWhereTheMachineSays)
{
    fake::files_in(player);
    set_saved_values();
    ASSERT_EQ(psp_save_configuration(), 0);
    EXPECT_EQ(dir.read("player/mancala.cfg"), SAVED);
    EXPECT_EQ(names_in(player), std::set<std::string>{"mancala.cfg"}) << "no temporary file left";
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"player", "scr"}));

    dir.write("player/mancala.cfg", "mancala_level=8\n");
    dir.write("mancala.cfg", "mancala_level=3\n");
    psp_parse_configuration();
    EXPECT_EQ(MANCALA.level, 8) << "the file in the program folder is not the one read";
}

TEST_F(FilePlaces, ScreenshotIsWrittenWhereTheMachineSaysNumberedByWhatIsThere)
{
    // Screenshot 0 is taken in the player's folder; the program folder's own counts for nothing.
    dir.write("player/screenshot_0.png", "an older screenshot");
    dir.write("scr/screenshot_1.png", "not where screenshots go");
    fake::files_in(player);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(psp_sdl_save_screenshot(), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "screenshot saved to " + player + "/screenshot_1.png\n");
    EXPECT_EQ(names_in(player), (std::set<std::string>{"screenshot_0.png", "screenshot_1.png"}));
    EXPECT_EQ(dir.read("player/screenshot_0.png"), "an older screenshot");
    EXPECT_EQ(names_in(dir.path() + "/scr"), std::set<std::string>{"screenshot_1.png"});
    EXPECT_EQ(MANCALA.screenshot_id, 2);
}

// No place at all: saving fails as the menu shows it, with one line on standard error; the game's
// values stay, reading leaves the defaults, and a screenshot is not written.
TEST_F(FilePlaces, WithoutAPlaceNothingIsWrittenAndOneLineSaysWhy)
{
    dir.write("mancala.cfg", "mancala_level=3\n");
    fake::files_nowhere();
    set_saved_values();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(psp_save_configuration(), 1);
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(MANCALA.level, 6);
    psp_parse_configuration();
    EXPECT_EQ(MANCALA.level, 6) << "nothing is read when there is no place for the file";

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(psp_sdl_save_screenshot(), 0);
    said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("screenshot_0.png"), std::string::npos) << said;
    EXPECT_EQ(MANCALA.screenshot_id, 0);
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"mancala.cfg", "player", "scr"}));
    EXPECT_TRUE(names_in(player).empty());
    EXPECT_TRUE(names_in(dir.path() + "/scr").empty());
}

} // namespace
