// The desktop's Escape ("back"): the button reader's code for it, never repeated, and what each
// screen does with it: the game screen opens the menu, the menu and the help go back as A does.
#include "fake_platform.h"
#include "platform.h"
#include "psp_global.h"
#include "psp_mancala.h"
#include "psp_menu.h"
#include "psp_menu_help.h"
#include "sdl_joy.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Queues the machine's "back" (Escape pressed) delay_ms from now.
void back(unsigned int delay_ms)
{
    SDL_Event event = {};
    event.user.type = SDL_USEREVENT;
    event.user.code = PLATFORM_EVENT_BACK;
    fake::event(delay_ms, event);
}

// A code the reader returned and the virtual time it came at.
struct Read {
    int code;
    unsigned int at;
};

// Reads codes until the script has run out.
std::vector<Read> read_all(void)
{
    fake::set_idle_limit(1000);
    std::vector<Read> reads;
    try {
        for (;;) {
            int code = GetJoyEvent();
            reads.push_back({code, fake::now_ms()});
        }
    } catch (const fake::ScriptEnded &) {
    }
    return reads;
}

class BackReader : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        test::fresh_state();
        start = fake::now_ms();
    }
    unsigned int start = 0;
};

TEST_F(BackReader, BackComesOnceAndNeverRepeats)
{
    back(0);
    std::vector<Read> reads = read_all();
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].code, JOY_BACK);
    EXPECT_EQ(reads[0].at - start, 0u);
}

TEST_F(BackReader, AHeldButtonRepeatsOnAcrossBack)
{
    // B held from 0 to 600 ms, Escape at 100 ms: B, back, then B repeats 250 ms after the back
    // (every event restarts the timer) and every 80 ms after that until it is let go; back
    // itself comes only once.
    fake::press(0, GP2X_B);
    back(100);
    fake::release(600, GP2X_B);
    std::vector<Read> reads = read_all();
    std::vector<int> codes;
    std::vector<unsigned int> times;
    for (const Read &read : reads) {
        codes.push_back(read.code);
        times.push_back(read.at - start);
    }
    EXPECT_EQ(codes, (std::vector<int>{GP2X_B, JOY_BACK, GP2X_B, GP2X_B, GP2X_B, GP2X_B}));
    EXPECT_EQ(times, (std::vector<unsigned int>{0, 100, 351, 432, 513, 594}));
}

// The board, the cursors and whose turn it is, to see whether anything was played.
std::vector<int> game_state(void)
{
    std::vector<int> state(std::begin(MANCALA.pits), std::end(MANCALA.pits));
    state.insert(state.end(), {MANCALA.cursor[0], MANCALA.cursor[1], MANCALA.side_to_move});
    return state;
}

// Queues a press and release of a console button.
void button(int code)
{
    fake::press(1, code);
    fake::release(1, code);
}

// Runs the menu until it is left (true) or the script runs out in it (false).
bool run_menu(void)
{
    try {
        psp_main_menu();
    } catch (const fake::ScriptEnded &) {
        return false;
    }
    return true;
}

// Runs the help viewer until it is left (true) or the script runs out in it (false).
bool run_help(void)
{
    try {
        psp_help_menu();
    } catch (const fake::ScriptEnded &) {
        return false;
    }
    return true;
}

// Two humans on the opening board; the menu's selection on "Back to game".
class BackScreens : public test::StartedGame
{
  protected:
    BackScreens() : StartedGame(test::TWO_HUMANS) {}
    void SetUp() override
    {
        dir.copy_help();
        StartedGame::SetUp();
        cur_menu_id = MENU_BACK_TO_GAME;
        psp_help_current = 0;
    }
};

TEST_F(BackScreens, OnTheGameScreenBackOpensTheMenu)
{
    std::vector<int> before = game_state();
    button(GP2X_X); // leaves the start-up menu
    back(1);
    button(GP2X_DOWN); // in the menu again: Down moves its selection
    EXPECT_THROW(psp_mancala_main_loop(), fake::ScriptEnded);
    EXPECT_EQ(cur_menu_id, MENU_SAVE_CONFIG);
    EXPECT_EQ(game_state(), before);
}

TEST_F(BackScreens, InTheMenuBackLeavesDroppingTheChangesAndStartDoesNothing)
{
    int level = MANCALA.level;
    cur_menu_id = MENU_LEVEL;
    button(GP2X_RIGHT);
    button(GP2X_START);
    EXPECT_FALSE(run_menu()) << "Start left the menu";
    EXPECT_NE(mancala_level, level) << "Right did not step the level";
    EXPECT_EQ(MANCALA.level, level);

    button(GP2X_RIGHT);
    back(1);
    EXPECT_TRUE(run_menu());
    EXPECT_EQ(MANCALA.level, level) << "the edited level was applied";
}

TEST_F(BackScreens, InTheHelpBackReturnsToTheMenuAndStartDoesNothing)
{
    button(GP2X_DOWN);
    button(GP2X_START);
    EXPECT_FALSE(run_help()) << "Start left the help";
    EXPECT_EQ(psp_help_current, 1);
    back(1);
    EXPECT_TRUE(run_help());
    EXPECT_EQ(psp_help_current, 1);
}

} // namespace
