// The online screen and the game screen in an online game: one game driven through the real loop
// by its buttons, its friend's game through the online game's own calls, both on the test
// machine's broker.
#include "game_history.h"
#include "game_keep.h"
#include "game_online.h"
#include "platform.h"
#include "psp_global.h"
#include "psp_mancala.h"
#include "psp_menu_online.h"
#include "psp_play.h"
#include "sdl_joy.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace
{

constexpr int LOCAL = 0;  // the broker client of the game driven by its buttons
constexpr int FRIEND = 1; // the broker client of the friend's game
constexpr const char *SERVERS = "mqtt://localhost:1883";

// The part of the record a game shows: rules, side to move, stores, pits, over.
std::vector<int> board_now(void)
{
    std::vector<int> board = {MANCALA.game_rules, MANCALA.side_to_move, MANCALA.score[0],
                              MANCALA.score[1], MANCALA.game_over != 0};
    board.insert(board.end(), MANCALA.pits, MANCALA.pits + 12);
    return board;
}

// The board the friend's moves lead to, worked out on the record and put back.
std::vector<int> board_of(const OnlineGame &game)
{
    MANCALA_t saved = MANCALA;
    MANCALA.game_rules = game.rules;
    MANCALA.init_stones = game.stones;
    psp_global_reset();
    game_history_clear();
    for (int k = 0; k < game.moves; k++) {
        if (game.move[k] >= 6) {
            psp_mancala_resign_game();
        } else {
            psp_play_replay_move(game.move[k]);
        }
    }
    std::vector<int> board = board_now();
    MANCALA = saved;
    return board;
}

class OnlineScreen : public test::StartedGame
{
  protected:
    OnlineScreen() : StartedGame(test::TWO_HUMANS) {}

    void SetUp() override
    {
        StartedGame::SetUp();
        fake::net_client(LOCAL);
    }

    // Runs the game loop (the main menu first, which A leaves) on the buttons until the script
    // has run out; the typed text comes after them.
    void run(const std::vector<int> &codes, const std::string &typed = "")
    {
        fake::net_client(LOCAL);
        fake::buttons(test::then({GP2X_A}, codes));
        if (!typed.empty()) {
            fake::type(2 * (unsigned int)codes.size() + 10, typed);
        }
        try {
            psp_mancala_main_loop();
        } catch (const fake::ScriptEnded &) {
        }
    }

    // The friend's game takes what came and plays the local game's moves; back to the local one.
    void friend_polls(void)
    {
        fake::net_client(FRIEND);
        for (int k = 0; k < 5; k++) {
            online_poll(&friend_game);
            int move;
            while ((move = online_friend_move(&friend_game)) != ONLINE_NO_MOVE) {
                online_played(&friend_game, move);
            }
            platform_sleep_us(20000);
        }
        fake::net_client(LOCAL);
    }

    // The friend's game plays the first column the rules allow on its turn and publishes it.
    void friend_moves(void)
    {
        ASSERT_TRUE(online_my_turn(&friend_game));
        int before = friend_game.moves;
        for (int column = 0; column < 6 && friend_game.moves == before; column++) {
            online_played(&friend_game, column);
        }
        fake::net_client(FRIEND);
        online_publish(&friend_game);
        fake::net_client(LOCAL);
    }

    // The friend's game joins the local game's invitation.
    void friend_joins(void)
    {
        char why[128];
        fake::net_client(FRIEND);
        ASSERT_EQ(online_join(&friend_game, SERVERS, psp_online_game.code, "", why, sizeof(why)), 0)
            << why;
        friend_polls();
    }

    // A local game in progress: one move of South's (a human's, the mode being two humans).
    void play_local_move(void)
    {
        run({GP2X_RIGHT, GP2X_RIGHT, GP2X_B});
        ASSERT_EQ(game_history_count(), 1);
    }

    // The local game invites from the online screen, and the friend's game joins.
    void invite_and_friend_joins(void)
    {
        run({GP2X_SELECT, GP2X_B});
        ASSERT_EQ(psp_online_game.state, ONLINE_WAITING);
        friend_joins();
        run({});
        ASSERT_EQ(psp_online_game.state, ONLINE_PLAYING);
    }

    OnlineGame friend_game{};
};

TEST_F(OnlineScreen, InvitationThenBothGamesPlayTheSameBoard)
{
    play_local_move();
    invite_and_friend_joins();
    EXPECT_EQ(board_now(), board_of(friend_game)) << "a fresh board for the online game";
    EXPECT_EQ(MANCALA.game_mode, 1);
    EXPECT_EQ(online_local_side(&psp_online_game), test::SOUTH);
    // South's turn: Right twice then B plays column 2; the friend's game takes it.
    run({GP2X_RIGHT, GP2X_RIGHT, GP2X_B});
    ASSERT_EQ(psp_online_game.moves, 1);
    EXPECT_EQ(psp_online_game.move[0], 2);
    friend_polls();
    ASSERT_EQ(friend_game.moves, 1);
    // The friend's move comes while the local game waits for a button, and is sown on its board.
    int flips_before = fake::flips();
    friend_moves();
    run({});
    EXPECT_EQ(psp_online_game.moves, 2);
    EXPECT_EQ(board_now(), board_of(friend_game));
    EXPECT_GT(fake::flips() - flips_before, 4) << "sown stone by stone";
}

TEST_F(OnlineScreen, OnlyTheLocalSideMovesAndOnlyOnItsTurn)
{
    invite_and_friend_joins();
    run({GP2X_B});
    ASSERT_EQ(psp_online_game.moves, 1);
    friend_polls();
    std::vector<int> before = board_now();
    int north_cursor = MANCALA.cursor[1];
    // North (the friend) to move: Left, Right, B, L, Y and a click on North's pits change nothing.
    SDL_Event click = {};
    click.button.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = SDL_BUTTON_LEFT;
    click.button.x = 40;
    click.button.y = 70;
    fake::event(50, click);
    run({GP2X_LEFT, GP2X_B, GP2X_L, GP2X_Y, GP2X_RIGHT});
    EXPECT_EQ(psp_online_game.moves, 1);
    EXPECT_EQ(board_now(), before);
    EXPECT_EQ(MANCALA.cursor[1], north_cursor);
    EXPECT_EQ(game_history_count(), 1) << "no take-back in an online game";
    // R still shows the counts.
    run({GP2X_R});
    EXPECT_EQ(psp_mancala_counts_shown, 1);
}

TEST_F(OnlineScreen, LeavingOnlinePlayBringsBackTheLocalGameUntouched)
{
    play_local_move();
    std::vector<int> local = board_now();
    int local_history = game_history_count();
    invite_and_friend_joins();
    run({GP2X_B});
    ASSERT_EQ(psp_online_game.moves, 1);
    // Select, Up (from the invitation to "Leave online play", Rematch not shown), B.
    run({GP2X_SELECT, GP2X_UP, GP2X_B});
    EXPECT_EQ(psp_online_game.state, ONLINE_OFF);
    EXPECT_EQ(board_now(), local);
    EXPECT_EQ(game_history_count(), local_history);
    EXPECT_EQ(MANCALA.game_mode, 1);
}

TEST_F(OnlineScreen, CodeTypedOnTheScreenJoinsAndTheGameScreenFollowsByItself)
{
    char why[128];
    fake::net_client(FRIEND);
    ASSERT_EQ(online_invite(&friend_game, SERVERS, test::MANCALA_RULES, 5, why, sizeof(why)), 0);
    friend_polls(); // the invitation's record waits on the broker
    std::string code = friend_game.code;
    std::string typed = std::string(1, (char)(code[0] | 0x20)) + "x" + "\b" + code.substr(1, 3) +
                        "-" + code.substr(4) + "\r";
    // Select, Down to "Join", B starts the typing; the code comes as typed keys.
    run({GP2X_SELECT, GP2X_DOWN, GP2X_B}, typed);
    EXPECT_FALSE(fake::text_input()) << "typing ends with Return";
    ASSERT_NE(psp_online_game.state, ONLINE_OFF);
    EXPECT_EQ(psp_online_game.seat, 1);
    EXPECT_STREQ(psp_online_game.code, code.c_str());
    friend_polls();
    ASSERT_EQ(friend_game.state, ONLINE_PLAYING);
    run({});
    ASSERT_EQ(psp_online_game.state, ONLINE_PLAYING);
    EXPECT_EQ(MANCALA.game_rules, test::MANCALA_RULES) << "the inviter's rules";
    EXPECT_EQ(board_now(), board_of(friend_game));
    char mine[5], theirs[5];
    online_check(&psp_online_game, mine);
    online_check(&friend_game, theirs);
    EXPECT_STREQ(mine, theirs);
}

TEST_F(OnlineScreen, CodePickedWithThePadJoins)
{
    char why[128];
    fake::net_client(FRIEND);
    ASSERT_EQ(online_invite(&friend_game, SERVERS, test::AWARI, 4, why, sizeof(why)), 0);
    fake::net_client(LOCAL);
    std::vector<int> codes = {GP2X_SELECT, GP2X_DOWN, GP2X_B};
    constexpr int size = (int)sizeof(ONLINE_CODE_ALPHABET) - 1;
    for (int place = 0; place < ONLINE_CODE_LENGTH; place++) {
        int index =
            (int)(strchr(ONLINE_CODE_ALPHABET, friend_game.code[place]) - ONLINE_CODE_ALPHABET);
        // A new place starts at the alphabet's first character with Up, at its last with Down.
        codes = index < size / 2 ? test::then(codes, test::times(index + 1, GP2X_UP))
                                 : test::then(codes, test::times(size - index, GP2X_DOWN));
        codes.push_back(GP2X_RIGHT);
    }
    codes.push_back(GP2X_B);
    run(codes);
    ASSERT_EQ(psp_online_game.state, ONLINE_JOINING);
    EXPECT_STREQ(psp_online_game.code, friend_game.code);
}

TEST_F(OnlineScreen, EscapeStopsTypingAndTheKeysAreButtonsAgain)
{
    // Typing starts, Escape stops it, then a typed key is no character and A leaves the screen.
    fake::buttons({GP2X_A, GP2X_SELECT, GP2X_DOWN, GP2X_B});
    fake::type(20, std::string("AB") + (char)27 + "C");
    fake::press(40, GP2X_A);
    fake::release(41, GP2X_A);
    bool typing_after_escape = true;
    try {
        psp_mancala_main_loop();
    } catch (const fake::ScriptEnded &) {
        typing_after_escape = fake::text_input();
    }
    EXPECT_FALSE(typing_after_escape);
    EXPECT_EQ(psp_online_game.state, ONLINE_OFF);
}

TEST_F(OnlineScreen, ResignInTheMenuEndsTheGameForBoth)
{
    invite_and_friend_joins();
    // Start, then "Resign game" (Up from "Back to game") and B.
    run({GP2X_START, GP2X_UP, GP2X_B});
    EXPECT_EQ(MANCALA.game_over, 1);
    friend_polls();
    EXPECT_TRUE(friend_game.over);
    ASSERT_EQ(friend_game.moves, 1);
    EXPECT_EQ(friend_game.move[0], 6 + test::SOUTH) << "South resigned";
}

TEST_F(OnlineScreen, KeptGameBringsTheOnlineGameBackAndReconnects)
{
    play_local_move();
    std::vector<int> local = board_now();
    invite_and_friend_joins();
    run({GP2X_B});
    friend_polls();
    friend_moves();
    run({});
    ASSERT_EQ(psp_online_game.moves, 2);
    std::vector<int> online = board_now();
    struct stat info;
    ASSERT_EQ(stat("mancala.state", &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the file holds a private key";
    // The game is closed and started again without arguments.
    fake::net_client(LOCAL);
    platform_net_close();
    psp_online_reset();
    game_keep_reset();
    game_history_clear();
    psp_global_init();
    ASSERT_EQ(game_keep_read(), 1);
    psp_online_resume_kept();
    EXPECT_EQ(psp_online_game.state, ONLINE_PLAYING);
    EXPECT_EQ(board_now(), online);
    // It plays on: the friend's game sees its next move.
    run({GP2X_B});
    ASSERT_EQ(psp_online_game.moves, 3);
    friend_polls();
    EXPECT_EQ(friend_game.moves, 3);
    // Leaving online play still brings the local game back.
    run({GP2X_SELECT, GP2X_UP, GP2X_B});
    EXPECT_EQ(board_now(), local);
}

} // namespace
