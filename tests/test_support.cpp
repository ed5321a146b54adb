// Shared fixtures of the tests.
#include "test_support.h"

#include "cpulcd.h"
#include "fake_platform.h"
#include "psp_global.h"
#include "psp_sdl.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdlib.h>
#include <unistd.h>

namespace test
{

WorkDir::WorkDir()
{
    char cwd[4096];
    if (getcwd(cwd, sizeof(cwd)) != nullptr) {
        old_dir = cwd;
    }
    char templ[] = "/tmp/mancala-test-XXXXXX";
    const char *made = mkdtemp(templ);
    EXPECT_NE(made, nullptr);
    dir = made ? made : "/tmp";
    EXPECT_EQ(chdir(dir.c_str()), 0);
}

WorkDir::~WorkDir()
{
    if (!old_dir.empty()) {
        EXPECT_EQ(chdir(old_dir.c_str()), 0);
    }
    std::string command = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(command.c_str()), 0);
}

void WorkDir::link_images() const
{
    EXPECT_EQ(symlink(MANCALA_SOURCE_DIR "/images", (dir + "/images").c_str()), 0);
}

void WorkDir::copy_help() const
{
    std::ifstream in(MANCALA_SOURCE_DIR "/help.txt", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    write("help.txt", text.str());
}

void WorkDir::write(const std::string &name, const std::string &content) const
{
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out << content;
}

std::string WorkDir::read(const std::string &name) const
{
    std::ifstream in(dir + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<int> times(int n, int code)
{
    return std::vector<int>(n, code);
}

std::vector<int> then(std::vector<int> first, const std::vector<int> &second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

void start_game(void)
{
    cpulcd_init();
    ASSERT_EQ(psp_sdl_init(), 1);
    psp_global_init();
}

} // namespace test
