// Shared fixtures of the tests.
#include "test_support.h"

#include "cpulcd.h"
#include "fake_platform.h"
#include "psp_global.h"
#include "psp_sdl.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <stdlib.h>
#include <sys/stat.h>
#include <thread>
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

namespace
{

// Opens the other end of the FIFO while the game holds its own end: the writing end (which
// opens only once a reader is there) or the reading end. -1 until it could be opened.
int open_partner_end(const std::string &path, FifoEnd game)
{
    return open(path.c_str(), (game == FifoEnd::game_reads ? O_WRONLY : O_RDONLY) | O_NONBLOCK);
}

// Plays the other end of the FIFO until the action is done: writes the text and closes the end
// (the reader then sees the end of the file), or reads and drops whatever the game writes.
void play_partner(int fd, FifoEnd game, const std::string &feed, const bool &done, std::mutex &lock)
{
    if (game == FifoEnd::game_reads) {
        EXPECT_EQ(::write(fd, feed.data(), feed.size()), (ssize_t)feed.size());
        close(fd);
        return;
    }
    char buffer[4096];
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (done) {
                break;
            }
        }
        pollfd wait = {fd, POLLIN, 0};
        if (poll(&wait, 1, 10) > 0 && ::read(fd, buffer, sizeof(buffer)) <= 0) {
            usleep(10000); // no writer yet, or it has gone: look again shortly
        }
    }
    close(fd);
}

} // namespace

bool returns_without_fifo_partner(const std::string &path, FifoEnd game, const std::string &feed,
                                  const std::function<void()> &action)
{
    EXPECT_EQ(mkfifo(path.c_str(), 0644), 0);
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    bool helped = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> guard(lock);
        if (finished.wait_for(guard, std::chrono::seconds(2), [&] { return done; })) {
            return;
        }
        // Still stuck: keep trying to open the other end until it opens or the action is done.
        int fd = -1;
        while (!done && (fd = open_partner_end(path, game)) < 0) {
            finished.wait_for(guard, std::chrono::milliseconds(10));
        }
        if (fd < 0) {
            return;
        }
        helped = true;
        guard.unlock();
        play_partner(fd, game, feed, done, lock);
    });
    auto stop_watchdog = [&] {
        {
            std::lock_guard<std::mutex> guard(lock);
            done = true;
        }
        finished.notify_all();
        watchdog.join();
    };
    try {
        action();
    } catch (...) {
        stop_watchdog();
        throw;
    }
    stop_watchdog();
    return !helped;
}

void start_game(void)
{
    cpulcd_init();
    ASSERT_EQ(psp_sdl_init(), 1);
    psp_global_init();
}

} // namespace test
