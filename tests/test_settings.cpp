// The settings file: reading with its quirks, bringing values into range, and safe saving.
#include "fake_platform.h"
#include "psp_global.h"
#include "settings_cases.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace settings_cases
{

// Names a whole-file case in the test's output.
void PrintTo(const ReadCase &c, std::ostream *os)
{
    *os << c.name;
}

} // namespace settings_cases

namespace
{

using settings_cases::Settings;

Settings read_settings(const test::WorkDir &dir, const std::string &content)
{
    dir.write("mancala.cfg", content);
    MANCALA = MANCALA_t{};
    MANCALA.cpu_clock = 200;
    MANCALA.level = 1;
    MANCALA.init_stones = 4;
    EXPECT_EQ(psp_parse_configuration(), 0);
    return {MANCALA.cpu_clock, MANCALA.game_mode, MANCALA.game_rules, MANCALA.level,
            MANCALA.init_stones};
}

using settings_cases::ReadCase;

class SettingsRead : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P(SettingsRead, FileGivesSettings)
{
    test::WorkDir dir;
    const ReadCase &c = GetParam();
    Settings got = read_settings(dir, c.file);
    EXPECT_EQ(got.cpu_clock, c.expected.cpu_clock);
    EXPECT_EQ(got.game_mode, c.expected.game_mode);
    EXPECT_EQ(got.game_rules, c.expected.game_rules);
    EXPECT_EQ(got.level, c.expected.level);
    EXPECT_EQ(got.init_stones, c.expected.init_stones);
}

INSTANTIATE_TEST_SUITE_P(Lines, SettingsRead, ::testing::ValuesIn(settings_cases::read_cases),
                         [](const auto &info) {
                             std::string name = info.param.name;
                             for (char &c : name) {
                                 if (!isalnum((unsigned char)c)) {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

// Values outside the menu's ranges are brought to the nearest end; inside they stay exact, and
// numbers beyond an int are out of range on every machine.
TEST(SettingsRange, OutOfRangeValuesAreBroughtIntoRange)
{
    test::WorkDir dir;
    for (const settings_cases::RangeCase &c : settings_cases::range_cases) {
        Settings got = read_settings(dir, std::string(c.line) + "\n");
        EXPECT_EQ(got.*c.field, c.expected) << c.line;
    }
}

// A line longer than the reading buffer is read in pieces, each piece a line of its own.
TEST(SettingsFile, LongLineIsReadInPieces)
{
    test::WorkDir dir;
    std::string line = std::string(511, 'x') + "mancala_level=6\n";
    EXPECT_EQ(read_settings(dir, line).level, 6);
}

TEST(SettingsFile, MissingFileKeepsValues)
{
    test::WorkDir dir;
    MANCALA.level = 3;
    EXPECT_EQ(psp_parse_configuration(), 0);
    EXPECT_EQ(MANCALA.level, 3);
}

TEST(SettingsSave, WritesFiveLinesThatReadBack)
{
    test::WorkDir dir;
    MANCALA.cpu_clock = 270;
    MANCALA.game_mode = 2;
    MANCALA.game_rules = 1;
    MANCALA.level = 9;
    MANCALA.init_stones = 5;
    ASSERT_EQ(psp_save_configuration(), 0);
    EXPECT_EQ(dir.read("mancala.cfg"), "psp_cpu_clock=270\nmancala_game_mode=2\n"
                                       "mancala_game_rules=1\nmancala_level=9\n"
                                       "mancala_init_stones=5\n");
    Settings back = read_settings(dir, dir.read("mancala.cfg"));
    EXPECT_EQ(back.cpu_clock, 270);
    EXPECT_EQ(back.game_mode, 2);
    EXPECT_EQ(back.game_rules, 1);
    EXPECT_EQ(back.level, 9);
    EXPECT_EQ(back.init_stones, 5);
    struct stat info;
    EXPECT_NE(stat("mancala.cfg.tmp", &info), 0) << "no temporary file is left behind";
}

TEST(SettingsSave, ReplacesOldContent)
{
    test::WorkDir dir;
    dir.write("mancala.cfg", "# my comment\nfoo=1\nmancala_level=4\n");
    MANCALA.cpu_clock = 200;
    MANCALA.level = 4;
    MANCALA.init_stones = 4;
    ASSERT_EQ(psp_save_configuration(), 0);
    EXPECT_EQ(dir.read("mancala.cfg").find("foo"), std::string::npos);
}

// A place that cannot take the file (a folder of that name) fails for root as well.
TEST(SettingsSave, FailureReturnsOneAndLeavesNoTrace)
{
    test::WorkDir dir;
    ASSERT_EQ(mkdir("mancala.cfg", 0755), 0);
    ASSERT_EQ(psp_save_configuration(), 1);
    struct stat info;
    ASSERT_EQ(stat("mancala.cfg", &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_NE(stat("mancala.cfg.tmp", &info), 0);
}

// Anything but a regular file is no settings file: start-up goes on at once with the defaults.
TEST(SettingsFile, SomethingElseThanAFileCountsAsMissing)
{
    for (const test::NotAFileCase &c : test::NOT_A_FILE_CASES) {
        SCOPED_TRACE(c.name);
        test::WorkDir dir;
        MANCALA.level = 3;
        MANCALA.cpu_clock = 200;
        EXPECT_TRUE(test::read_through(c.kind, "mancala.cfg",
                                       "mancala_level=9\npsp_cpu_clock=250\n",
                                       [] { EXPECT_EQ(psp_parse_configuration(), 0); }))
            << "the read waited for a writer";
        EXPECT_EQ(MANCALA.level, 3);
        EXPECT_EQ(MANCALA.cpu_clock, 200);
    }
}

// A symbolic link to a settings file is followed, as before.
TEST(SettingsFile, LinkToAFileIsRead)
{
    test::WorkDir dir;
    dir.write("settings", "mancala_level=6\n");
    ASSERT_EQ(symlink("settings", "mancala.cfg"), 0);
    MANCALA.level = 1;
    EXPECT_EQ(psp_parse_configuration(), 0);
    EXPECT_EQ(MANCALA.level, 6);
}

// A write that fails part way (a full medium) keeps the old file as it was.
TEST(SettingsSave, FailedWriteKeepsOldFile)
{
    test::WorkDir dir;
    dir.write("mancala.cfg", "mancala_level=7\n");
    ASSERT_EQ(symlink("/dev/full", "mancala.cfg.tmp"), 0);
    MANCALA.level = 2;
    EXPECT_EQ(psp_save_configuration(), 1);
    EXPECT_EQ(dir.read("mancala.cfg"), "mancala_level=7\n");
}

} // namespace
