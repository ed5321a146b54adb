// The command line: --help and --version print and end the program before any window, an
// unknown option prints the usage on standard error and ends it with 2, and the table of options
// reads options with a value and links as well.
#include "fake_platform.h"
#include "game_options.h"
#include "psp_mancala.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace
{

// What reading a command line gave: the status and what it printed.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Reads the command line "mancala ARGS..." with the reader given.
template <typename Reader> Outcome read_line(std::vector<std::string> args, Reader reader)
{
    args.insert(args.begin(), "mancala");
    std::vector<char *> argv;
    for (std::string &arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int status = reader((int)args.size(), argv.data());
    std::string out = ::testing::internal::GetCapturedStdout();
    return {status, out, ::testing::internal::GetCapturedStderr()};
}

// Reads the command line by the game's own options.
Outcome read_game_line(const std::vector<std::string> &args)
{
    return read_line(args, game_options_read);
}

TEST(CommandLine, HelpListsEveryOptionAndVersionNamesTheVersion)
{
    Outcome help = read_game_line({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("Usage: mancala [OPTION]...\n", 0), 0u) << help.out;
    EXPECT_TRUE(std::regex_search(help.out, std::regex("\n  --help +print this help and exit\n")))
        << help.out;
    EXPECT_TRUE(
        std::regex_search(help.out, std::regex("\n  --version +print the version and exit\n")))
        << help.out;

    Outcome version = read_game_line({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.err, "");
    EXPECT_TRUE(std::regex_match(version.out, std::regex("mancala [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << version.out;

    Outcome first = read_game_line({"--version", "--help"});
    EXPECT_EQ(first.out, version.out) << "the first option that ends the program ends it";
}

TEST(CommandLine, NothingToReadMeansPlay)
{
    Outcome none = read_game_line({});
    EXPECT_EQ(none.status, GAME_OPTIONS_PLAY);
    EXPECT_EQ(none.out + none.err, "");
    EXPECT_EQ(game_options_read(0, nullptr), GAME_OPTIONS_PLAY) << "no command line at all";
}

// A command line the program refuses, and the line that says why before the usage.
struct RefusedCase {
    std::vector<std::string> args;
    const char *said;
};

TEST(CommandLine, AnUnknownOptionPrintsTheUsageOnStandardErrorAndGivesTwo)
{
    const std::string usage = read_game_line({"--help"}).out;
    const RefusedCase cases[] = {
        {{"--bogus"}, "mancala: unknown option '--bogus'\n"},
        {{"-h"}, "mancala: unknown option '-h'\n"},
        {{"--HELP"}, "mancala: unknown option '--HELP'\n"},
        {{"--help=yes"}, "mancala: unknown option '--help=yes'\n"},
        {{"a-file"}, "mancala: unknown option 'a-file'\n"},
        {{"--bogus", "--help"}, "mancala: unknown option '--bogus'\n"},
    };
    for (const RefusedCase &c : cases) {
        Outcome refused = read_game_line(c.args);
        EXPECT_EQ(refused.status, 2) << c.said;
        EXPECT_EQ(refused.out, "") << c.said;
        EXPECT_EQ(refused.err, c.said + usage);
    }
}

// What the handlers of the test's own table were given.
std::vector<std::string> handed;

// A handler that keeps its value and lets the program play.
int keep_value(const char *value)
{
    handed.push_back(value != nullptr ? value : "(none)");
    return GAME_OPTIONS_PLAY;
}

// Options as the online game adds them: one with a value, and an invitation link.
const GameOption ONLINE_OPTIONS[] = {
    {"--join", "CODE", "join a friend's game", keep_value},
    {"--online", nullptr, "open the online screen", keep_value},
    {"mancala://join/", nullptr, "join the game of an invitation link", keep_value},
};

// Reads a command line by the test's table.
Outcome read_online_line(const std::vector<std::string> &args)
{
    return read_line(args, [](int argc, char **argv) {
        return game_options_read_table(ONLINE_OPTIONS, (int)std::size(ONLINE_OPTIONS), argc, argv);
    });
}

TEST(CommandLine, ATableLineAddsAnOptionWithAValueOrALink)
{
    handed.clear();
    Outcome played = read_online_line({"--online", "--join", "ABCD-EFGH", "mancala://join/X?k=1"});
    EXPECT_EQ(played.status, GAME_OPTIONS_PLAY);
    EXPECT_EQ(played.out + played.err, "");
    EXPECT_EQ(handed, (std::vector<std::string>{"(none)", "ABCD-EFGH", "mancala://join/X?k=1"}));

    Outcome usage = read_online_line({"mancala://other/X"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_TRUE(std::regex_search(usage.err, std::regex("\n  --join CODE +join a friend's game\n")))
        << usage.err;
    EXPECT_TRUE(std::regex_search(
        usage.err,
        std::regex("\n  mancala://join/\\.\\.\\. +join the game of an invitation link\n")))
        << usage.err;

    handed.clear();
    Outcome missing = read_online_line({"--join"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err.rfind("mancala: option '--join' needs a value\n", 0), 0u) << missing.err;
    EXPECT_TRUE(handed.empty());
}

// The program itself: these command lines end it before it opens its screen (which here would
// fail, ending it with 1).
struct EndedCase {
    const char *arg;
    int status;
    const char *said; // on standard error
};

TEST(CommandLine, TheProgramEndsBeforeOpeningItsScreen)
{
    const EndedCase cases[] = {
        {"--help", 0, "^$"},
        {"--version", 0, "^$"},
        {"--bogus", 2, "^mancala: unknown option '--bogus'\nUsage: mancala"},
    };
    for (const EndedCase &c : cases) {
        test::WorkDir dir;
        std::string name = "mancala";
        std::string arg = c.arg;
        char *argv[] = {name.data(), arg.data(), nullptr};
        EXPECT_EXIT(
            {
                fake::fail_video(true, "a screen was asked for");
                SDL_main(2, argv);
            },
            ::testing::ExitedWithCode(c.status), c.said)
            << c.arg;
    }
}

} // namespace
