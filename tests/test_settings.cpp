// The settings file: reading with its quirks, bringing values into range, and safe saving.
#include "fake_platform.h"
#include "psp_global.h"
#include "settings_cases.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
using test::what_stands;

// The names in the working folder.
std::set<std::string> names_here(void)
{
    std::set<std::string> names;
    DIR *dir = opendir(".");
    for (dirent *entry = readdir(dir); entry != nullptr; entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.insert(name);
        }
    }
    closedir(dir);
    return names;
}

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
    EXPECT_EQ(names_here(), std::set<std::string>{"mancala.cfg"})
        << "no temporary file is left behind";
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
    EXPECT_EQ(names_here(), std::set<std::string>{"mancala.cfg"});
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

// What may stand beside the settings file when they are saved: what another writer left or is
// writing, under the name older games wrote through or under a name like this game's own (pid 1
// always runs). The save goes on beside it and leaves it as it was.
struct TempCase {
    const char *name;
    const char *at;
    void (*make)(const char *at);
};

constexpr const char *OLD_SETTINGS = "mancala_level=7\n";
constexpr const char *FIVE_LINES = "psp_cpu_clock=200\nmancala_game_mode=0\nmancala_game_rules=0\n"
                                   "mancala_level=2\nmancala_init_stones=4\n";

// Makes a file of another writer, half written.
void make_other_writers_file(const char *at)
{
    int fd = open(at, O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "mancala_le", 10), 10);
    ASSERT_EQ(close(fd), 0);
}

const TempCase temp_cases[] = {
    {"link to a file outside", "mancala.cfg.tmp",
     [](const char *at) { ASSERT_EQ(symlink("../outside/secret", at), 0); }},
    {"link to a missing file", "mancala.cfg.tmp",
     [](const char *at) { ASSERT_EQ(symlink("../outside/missing", at), 0); }},
    {"another writer's file at the old name", "mancala.cfg.tmp", make_other_writers_file},
    {"folder", "mancala.cfg.tmp", [](const char *at) { ASSERT_EQ(mkdir(at, 0755), 0); }},
    {"a running writer's file", "mancala.cfg.tmp-1-qwerty", make_other_writers_file},
    {"a running writer's link outside", "mancala.cfg.tmp-1-abcdef",
     [](const char *at) { ASSERT_EQ(symlink("../outside/secret", at), 0); }},
};

// Saves with the settings of FIVE_LINES as a new process would, the FIFO's writer held off by a
// watchdog; what standard error got.
std::string save_through(const char *fifo, int *result)
{
    psp_global_forget_failures();
    MANCALA.cpu_clock = 200;
    MANCALA.game_mode = 0;
    MANCALA.game_rules = 0;
    MANCALA.level = 2;
    MANCALA.init_stones = 4;
    ::testing::internal::CaptureStderr();
    auto save = [result] { *result = psp_save_configuration(); };
    if (fifo != nullptr) {
        EXPECT_TRUE(test::returns_without_fifo_partner(fifo, test::FifoEnd::game_writes, "", save))
            << "the save waited for a reader of the FIFO";
    } else {
        save();
    }
    return ::testing::internal::GetCapturedStderr();
}

// Checks the folder after a save: the settings file a regular file of mode 0600 with the new five
// lines, or the old file as it was with one line on standard error; the outside file untouched;
// no file of the save's own left beside it (the folder holds the names it held before).
void expect_saved(const test::WorkDir &game, const test::WorkDir &outside_dir, bool saved,
                  int result, const std::string &err, const std::set<std::string> &names_before)
{
    struct stat info;
    ASSERT_EQ(lstat("mancala.cfg", &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode)) << "the settings file is no link";
    EXPECT_EQ(outside_dir.read("secret"), "keep me");
    EXPECT_NE(lstat((outside_dir.path() + "/missing").c_str(), &info), 0)
        << "nothing is made outside the folder";
    EXPECT_EQ(names_here(), names_before) << "no file of the save is left beside it";
    if (saved) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(what_stands("mancala.cfg"),
                  std::string("file of mode 384 and 1 name(s): ") + FIVE_LINES);
        EXPECT_EQ(err, "");
    } else {
        EXPECT_EQ(result, 1);
        EXPECT_EQ(game.read("mancala.cfg"), OLD_SETTINGS);
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find("mancala.cfg"), std::string::npos) << err;
    }
}

// Whatever stands beside the settings file, the save never writes through it, never outside the
// folder, and never removes or changes another writer's file.
TEST(SettingsSave, OtherWritersFilesAreLeftAsTheyWere)
{
    for (const TempCase &c : temp_cases) {
        SCOPED_TRACE(c.name);
        test::WorkDir outside_dir;
        outside_dir.write("secret", "keep me");
        test::WorkDir game;
        ASSERT_EQ(symlink(outside_dir.path().c_str(), "outside"), 0); // a folder elsewhere
        game.write("mancala.cfg", OLD_SETTINGS);
        c.make(c.at);
        std::string before = what_stands(c.at);
        std::set<std::string> names = names_here();
        int result = -1;
        std::string err = save_through(nullptr, &result);
        expect_saved(game, outside_dir, true, result, err, names);
        EXPECT_EQ(what_stands(c.at), before);
    }
}

// A FIFO beside the settings file is never opened: the save goes on at once.
TEST(SettingsSave, FifoAtTemporaryNameDoesNotBlock)
{
    test::WorkDir outside_dir;
    outside_dir.write("secret", "keep me");
    test::WorkDir game;
    game.write("mancala.cfg", OLD_SETTINGS);
    std::set<std::string> names = names_here();
    names.insert("mancala.cfg.tmp");
    int result = -1;
    std::string err = save_through("mancala.cfg.tmp", &result);
    expect_saved(game, outside_dir, true, result, err, names);
}

// A settings file the player made read-only stays as it is, for root as well, and the save says
// so once a run.
TEST(SettingsSave, ReadOnlyFileStaysForEveryUser)
{
    test::WorkDir outside_dir;
    outside_dir.write("secret", "keep me");
    test::WorkDir game;
    game.write("mancala.cfg", OLD_SETTINGS);
    ASSERT_EQ(chmod("mancala.cfg", 0444), 0);
    std::set<std::string> names = names_here();
    int result = -1;
    std::string err = save_through(nullptr, &result);
    expect_saved(game, outside_dir, false, result, err, names);
    EXPECT_NE(err.find("read-only"), std::string::npos) << err;
    EXPECT_EQ(what_stands("mancala.cfg"),
              std::string("file of mode 292 and 1 name(s): ") + OLD_SETTINGS);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(psp_save_configuration(), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "said once a run";
}

// A write that fails part way (a full medium) keeps the old file as it was, leaves no temporary
// file and says why in one line.
TEST(SettingsSave, FailedWriteKeepsOldFile)
{
    test::WorkDir outside_dir;
    outside_dir.write("secret", "keep me");
    test::WorkDir game;
    game.write("mancala.cfg", OLD_SETTINGS);
    // Files may grow to 90 bytes: the five lines (102 bytes) do not fit, the line on standard
    // error (its capture is a file too) does.
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    struct rlimit limit = old_limit;
    limit.rlim_cur = 90;
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    std::set<std::string> names = names_here();
    int result = -1;
    std::string err = save_through(nullptr, &result);
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
    expect_saved(game, outside_dir, false, result, err, names);
}

} // namespace

namespace
{

// Two writers (two processes) save the same file at once, each its own text, again and again: every
// save succeeds and the file is always one of the two texts whole.
TEST(SafeWriter, TwoWritersAtOnceNeverLeaveAPartFile)
{
    constexpr int SAVES = 300;
    test::WorkDir dir;
    const std::string mine(6000, 'a');
    const std::string theirs(9000, 'b');
    ASSERT_EQ(psp_global_write_file("kept", mine.data(), mine.size()), 0);
    pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        int failed = 0;
        for (int k = 0; k < SAVES; k++) {
            failed += psp_global_write_file("kept", theirs.data(), theirs.size());
        }
        _exit(failed);
    }
    int failed = 0;
    int torn = 0;
    for (int k = 0; k < SAVES; k++) {
        failed += psp_global_write_file("kept", mine.data(), mine.size());
        std::string now = dir.read("kept");
        torn += now != mine && now != theirs;
    }
    int status = 0;
    ASSERT_EQ(waitpid(other, &status, 0), other);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other writer's failed saves";
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(torn, 0) << "reads that found neither text whole";
    EXPECT_EQ(names_here(), std::set<std::string>{"kept"}) << "no temporary file is left";
}

} // namespace
