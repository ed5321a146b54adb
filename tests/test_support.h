// Shared fixtures of the tests: a fresh working folder and a started game.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace test
{

// A new empty folder that becomes the working folder; removed again at the end of its scope.
class WorkDir
{
  public:
    WorkDir();
    ~WorkDir();
    WorkDir(const WorkDir &) = delete;
    WorkDir &operator=(const WorkDir &) = delete;

    const std::string &path() const
    {
        return dir;
    }
    // Links the committed artwork into the folder as ./images.
    void link_images() const;
    // Copies the committed help text into the folder as ./help.txt.
    void copy_help() const;
    // Writes a file of the given content, relative to the folder.
    void write(const std::string &name, const std::string &content) const;
    // The content of a file relative to the folder ("" when missing).
    std::string read(const std::string &name) const;

  private:
    std::string dir;
    std::string old_dir;
};

// The same button n times, for a script of buttons.
std::vector<int> times(int n, int code);
// Two scripts of buttons one after the other.
std::vector<int> then(std::vector<int> first, const std::vector<int> &second);

// The game's side of a FIFO in a test.
enum class FifoEnd { game_reads, game_writes };

// Makes a FIFO at the path (relative to the working folder) that nobody else holds open and runs
// the action. Should the action still be stuck on the FIFO after two seconds of real time, the
// other end is opened for it (fed with the given text, or drained) so that the test ends and fails
// instead of hanging. True when the action came back on its own.
bool returns_without_fifo_partner(const std::string &path, FifoEnd game, const std::string &feed,
                                  const std::function<void()> &action);

// Opens the screen and starts the record as the start routine does (without the game loop).
void start_game(void);

} // namespace test
