// The mouse: where a left click lands on the game screen and in the menu, the right click and
// the wheel in the game, the menu and the help viewer.
#include "fake_platform.h"
#include "psp_global.h"
#include "psp_mancala.h"
#include "psp_menu.h"
#include "psp_menu_help.h"
#include "sdl_joy.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace
{

constexpr int NONE = -1;

// Queues a press and release of a mouse button at (x, y) of the screen.
void click(int x, int y, Uint8 button = SDL_BUTTON_LEFT)
{
    SDL_Event event = {};
    event.button.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = button;
    event.button.state = SDL_PRESSED;
    event.button.x = (Uint16)x;
    event.button.y = (Uint16)y;
    fake::event(1, event);
    event.button.type = SDL_MOUSEBUTTONUP;
    event.button.state = SDL_RELEASED;
    fake::event(1, event);
}

// Queues a press and release of a console button.
void button(int code)
{
    fake::press(1, code);
    fake::release(1, code);
}

// The board, the cursors and whose turn it is, to see whether anything was played.
std::vector<int> game_state(void)
{
    std::vector<int> state(std::begin(MANCALA.pits), std::end(MANCALA.pits));
    state.push_back(MANCALA.score[0]);
    state.push_back(MANCALA.score[1]);
    state.push_back(MANCALA.cursor[0]);
    state.push_back(MANCALA.cursor[1]);
    state.push_back(MANCALA.side_to_move);
    return state;
}

// Runs the game loop (the start-up menu left with X first) until the script has run out.
void run_game(void)
{
    EXPECT_THROW(psp_mancala_main_loop(), fake::ScriptEnded);
}

// Runs the menu until it is left (true) or the script runs out in it or in the help (false).
bool run_menu(void)
{
    try {
        psp_main_menu();
    } catch (const fake::ScriptEnded &) {
        return false;
    }
    return true;
}

// Two humans on the opening board; the menu's selection on "Back to game".
class Mouse : public test::StartedGame
{
  protected:
    Mouse() : StartedGame(test::TWO_HUMANS) {}
    void SetUp() override
    {
        dir.copy_help();
        StartedGame::SetUp();
        cur_menu_id = MENU_BACK_TO_GAME;
        psp_help_current = 0;
    }
};

// A left click and the column it plays (NONE: nothing happens) for the side to move.
struct PitClick {
    int side;
    int x;
    int y;
    int column;
};

TEST_F(Mouse, LeftClickPlaysThePitOfTheSideToMoveUnderIt)
{
    const PitClick cases[] = {
        {0, 10, 106, 0},     // South's first cell: its top-left corner
        {0, 59, 155, 0},     // and its bottom-right corner
        {0, 60, 106, 1},     // the next cell begins right beside it
        {0, 109, 130, 1},    //
        {0, 110, 130, 2},    //
        {0, 185, 131, 3},    // a middle
        {0, 260, 140, 5},    //
        {0, 309, 155, 5},    // the last cell's bottom-right corner
        {0, 9, 130, NONE},   // left of the frame
        {0, 310, 130, NONE}, // on the frame's right line
        {0, 35, 156, NONE},  // on the frame's bottom line
        {0, 35, 105, NONE},  // North's row: not the side to move
        {0, 35, 56, NONE},   //
        {0, 35, 160, NONE},  // South's arrow
        {0, 30, 12, NONE},   // the status lines and the score
        {0, 30, 22, NONE},   //
        {0, 30, 32, NONE},   //
        {0, 30, 183, NONE},  //
        {0, 319, 239, NONE}, // the corner of the screen
        {1, 10, 56, 0},      // North's first cell (pit 11)
        {1, 59, 105, 0},     //
        {1, 60, 56, 1},      //
        {1, 309, 80, 5},     // North's last cell (pit 6)
        {1, 35, 55, NONE},   // on the frame's top line
        {1, 35, 50, NONE},   // North's arrow
        {1, 35, 106, NONE},  // South's row: not the side to move
        {1, 9, 80, NONE},    //
    };
    for (const PitClick &c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "side " << c.side << " click at " << c.x << "," << c.y);
        psp_mancala_new_game();
        MANCALA.side_to_move = c.side;
        MANCALA.cursor[c.side] = c.column == 3 ? 4 : 3; // away from every column clicked
        std::vector<int> before = game_state();
        button(GP2X_X);
        click(c.x, c.y);
        run_game();
        if (c.column == NONE) {
            EXPECT_EQ(game_state(), before);
            continue;
        }
        int pit = c.side == 0 ? c.column : 11 - c.column;
        EXPECT_EQ(MANCALA.cursor[c.side], c.column);
        EXPECT_EQ(MANCALA.pits[pit], 0) << "pit " << pit << " not sown";
        EXPECT_EQ(MANCALA.side_to_move, 1 - c.side);
    }
}

TEST_F(Mouse, LeftClickOnAnEmptyPitMovesTheCursorAsBDoes)
{
    MANCALA.pits[4] = 0;
    MANCALA.pits[11] += 4;
    std::vector<int> before = game_state();
    button(GP2X_X);
    click(235, 120);
    run_game();
    std::vector<int> after = before;
    after[12 + 2] = 4; // South's cursor, nothing sown
    EXPECT_EQ(game_state(), after);
}

TEST_F(Mouse, LeftClickDoesNothingOnceTheGameIsOver)
{
    MANCALA.game_over = 1;
    std::vector<int> before = game_state();
    button(GP2X_X);
    click(35, 130);
    click(35, 130);
    run_game();
    EXPECT_EQ(game_state(), before);
}

TEST_F(Mouse, RightClickOpensTheMenuAndTheWheelDoesNothingInTheGame)
{
    std::vector<int> before = game_state();
    button(GP2X_X);
    click(35, 130, SDL_BUTTON_WHEELDOWN);
    click(35, 130, SDL_BUTTON_WHEELUP);
    click(35, 130, SDL_BUTTON_MIDDLE);
    click(35, 130, SDL_BUTTON_RIGHT); // the menu again: Down moves its selection
    button(GP2X_DOWN);
    run_game();
    EXPECT_EQ(game_state(), before);
    EXPECT_EQ(cur_menu_id, MENU_SAVE_CONFIG);
}

// A left click in the menu and the item it selects (NONE: nothing happens).
struct MenuClick {
    int x;
    int y;
    int item;
};

TEST_F(Mouse, LeftClickInTheMenuSelectsTheItemUnderIt)
{
    const MenuClick cases[] = {
        {20, 25, MENU_GAME_MODE},
        {229, 34, MENU_GAME_MODE},
        {20, 35, MENU_GAME_RULES},
        {100, 44, MENU_GAME_RULES},
        {100, 45, MENU_INIT_STONES},
        {100, 55, MENU_LEVEL},
        {100, 65, MENU_CLOCK},
        {100, 84, MENU_SCREENSHOT},
        {100, 85, NONE},
        {100, 94, NONE},
        {20, 95, MENU_NEW_GAME},
        {60, 105, MENU_RESIGN_GAME},
        {60, 115, MENU_BACK_TO_GAME},
        {60, 125, MENU_SAVE_CONFIG},
        {60, 134, MENU_SAVE_CONFIG},
        {60, 135, NONE},
        {60, 144, NONE},
        {60, 145, MENU_EXIT},
        {60, 155, NONE},
        {60, 165, MENU_HELP},
        {60, 174, MENU_HELP},
        {60, 175, NONE},
        {19, 30, NONE},
        {230, 30, NONE},
        {19, 120, NONE},
        {60, 15, NONE},
        {270, 228, NONE},
    };
    for (const MenuClick &c : cases) {
        SCOPED_TRACE(::testing::Message() << "click at " << c.x << "," << c.y);
        cur_menu_id = MENU_LEVEL;
        click(c.x, c.y);
        try {
            run_menu();
        } catch (const fake::LauncherReached &) {
            EXPECT_EQ(c.item, MENU_EXIT) << "left the program";
        }
        EXPECT_EQ(cur_menu_id, c.item == NONE ? MENU_LEVEL : c.item);
    }
}

// A click on an item does what B does on it: steps a setting, leaves, opens the help.
TEST_F(Mouse, LeftClickOnAnItemActsAsB)
{
    psp_main_menu_init();
    int level = mancala_level;
    cur_menu_id = MENU_LEVEL;
    button(GP2X_B);
    EXPECT_FALSE(run_menu());
    int level_after_b = mancala_level;
    EXPECT_NE(level_after_b, level);

    mancala_level = level;
    click(60, 58);
    EXPECT_FALSE(run_menu());
    EXPECT_EQ(mancala_level, level_after_b);

    click(60, 118); // "Back to game"
    EXPECT_TRUE(run_menu());

    click(60, 168); // "Help": the viewer opens and the script ends in it
    button(GP2X_DOWN);
    EXPECT_FALSE(run_menu());
    EXPECT_EQ(psp_help_current, 1);
}

TEST_F(Mouse, WheelMovesTheMenuSelectionAndRightClickDropsTheChanges)
{
    int level = MANCALA.level;
    click(60, 60, SDL_BUTTON_WHEELDOWN);
    EXPECT_FALSE(run_menu());
    EXPECT_EQ(cur_menu_id, MENU_SAVE_CONFIG);
    click(60, 60, SDL_BUTTON_WHEELUP);
    click(60, 60, SDL_BUTTON_WHEELUP);
    EXPECT_FALSE(run_menu());
    EXPECT_EQ(cur_menu_id, MENU_RESIGN_GAME);

    cur_menu_id = MENU_LEVEL;
    button(GP2X_RIGHT);
    click(300, 230, SDL_BUTTON_RIGHT);
    EXPECT_TRUE(run_menu());
    EXPECT_EQ(MANCALA.level, level) << "the edited level was applied";
}

TEST_F(Mouse, HelpScrollsWithTheWheelPagesWithALeftClickAndLeavesWithARightClick)
{
    struct HelpStep {
        Uint8 button;
        int top;
    };
    const HelpStep steps[] = {
        {SDL_BUTTON_WHEELDOWN, 1}, {SDL_BUTTON_WHEELDOWN, 2}, {SDL_BUTTON_WHEELUP, 1},
        {SDL_BUTTON_LEFT, 25},     {SDL_BUTTON_LEFT, 49},     {SDL_BUTTON_MIDDLE, 49},
    };
    for (const HelpStep &step : steps) {
        click(160, 120, step.button);
        bool left = true;
        try {
            psp_help_menu();
        } catch (const fake::ScriptEnded &) {
            left = false;
        }
        EXPECT_FALSE(left);
        EXPECT_EQ(psp_help_current, step.top) << "after button " << (int)step.button;
    }
    click(160, 120, SDL_BUTTON_RIGHT);
    EXPECT_EQ(psp_help_menu(), 1);
    EXPECT_EQ(psp_help_current, 49);
}

} // namespace
