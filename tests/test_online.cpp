// Two online games playing each other through the test machine's broker: whole games, every
// fault of the network and the machines, and records that must change nothing.
#include "game_history.h"
#include "game_online.h"
#include "platform.h"
#include "psp_global.h"
#include "psp_mancala.h"
#include "psp_play.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr const char *SERVERS = "mqtt://broker.test:1883";

// One machine of the match: its broker client and its online game, with its kept text.
struct Machine {
    int client;
    OnlineGame game;
    std::string kept;
};

// The board a game's moves lead to: rules, stones, side to move, pits, stores, over.
std::vector<int> board_of(const OnlineGame &game)
{
    MANCALA.game_rules = game.rules;
    MANCALA.init_stones = game.stones;
    psp_global_reset();
    for (int k = 0; k < game.moves; k++) {
        if (game.move[k] >= 6) {
            psp_mancala_resign_game();
        } else {
            EXPECT_EQ(psp_play_replay_move(game.move[k]), 1) << "move " << k;
        }
    }
    std::vector<int> board = {MANCALA.side_to_move, MANCALA.score[0], MANCALA.score[1],
                              psp_play_is_game_over()};
    board.insert(board.end(), MANCALA.pits, MANCALA.pits + 12);
    return board;
}

// The moves of a game as text, for messages.
std::string moves_of(const OnlineGame &game)
{
    return std::string((const char *)game.move, (size_t)game.moves);
}

class Online : public ::testing::Test
{
  public:
    // The inviter's game killed and started again from its kept text.
    void restart_inviter()
    {
        restart(inviter);
    }

  protected:
    void SetUp() override
    {
        test::fresh_state();
        inviter.client = 0;
        friend_.client = 1;
    }

    // Starts the match: the inviter invites, the friend joins with the code (and the link's key).
    void start(int rules, int stones, bool with_key = true)
    {
        char why[128];
        fake::net_client(inviter.client);
        ASSERT_EQ(online_invite(&inviter.game, SERVERS, rules, stones, why, sizeof(why)), 0) << why;
        char fingerprint[ONLINE_FINGERPRINT_CHARS + 1];
        online_fingerprint(inviter.game.seat_public[0], fingerprint);
        poll(inviter);
        fake::net_client(friend_.client);
        ASSERT_EQ(online_join(&friend_.game, SERVERS, inviter.game.code,
                              with_key ? fingerprint : "", why, sizeof(why)),
                  0)
            << why;
        settle();
        ASSERT_EQ(inviter.game.state, ONLINE_PLAYING);
        ASSERT_EQ(friend_.game.state, ONLINE_PLAYING);
    }

    // A look at the network for one machine, playing every move of the friend it may.
    void poll(Machine &machine)
    {
        fake::net_client(machine.client);
        online_poll(&machine.game);
        int move;
        while ((move = online_friend_move(&machine.game)) != ONLINE_NO_MOVE) {
            online_played(&machine.game, move);
            machine.kept = keep_text(machine.game);
        }
    }

    // Both machines look at the network for a while of virtual time.
    void settle(unsigned int ms = 1000)
    {
        for (unsigned int t = 0; t < ms; t += 100) {
            poll(inviter);
            poll(friend_);
            platform_sleep_us(100000);
        }
    }

    static std::string keep_text(const OnlineGame &game)
    {
        static char text[ONLINE_KEEP_MAX];
        size_t size = online_keep_text(&game, text, sizeof(text));
        EXPECT_GT(size, 0u);
        return std::string(text, size);
    }

    // The machine plays a move of its own on its turn (the first column from a varying start
    // that the rules allow), keeps the game, then publishes unless killed is set.
    void play_own(Machine &machine, bool publish = true)
    {
        int before = machine.game.moves;
        for (int k = 0; k < 6 && machine.game.moves == before; k++) {
            online_played(&machine.game, (before * 5 + machine.game.seat + k) % 6);
        }
        ASSERT_EQ(machine.game.moves, before + 1);
        machine.kept = keep_text(machine.game);
        if (publish) {
            fake::net_client(machine.client);
            online_publish(&machine.game);
        }
    }

    // The machine's game killed and started again from its kept text, the connection resumed.
    void restart(Machine &machine)
    {
        fake::net_client(machine.client);
        online_close(&machine.game);
        machine.game = OnlineGame{};
        ASSERT_EQ(online_keep_read(&machine.game, machine.kept.data(), machine.kept.size()),
                  (int)machine.kept.size());
        char why[128];
        ASSERT_EQ(online_resume(&machine.game, why, sizeof(why)), 0) << why;
    }

    // Plays on until both games are over with the same moves; before each own move, the hook may
    // inject a fault (its argument: the moves played so far). Fails when it takes too long.
    void play_out(const std::function<void(int)> &hook = nullptr)
    {
        for (int round = 0; round < 4000; round++) {
            poll(inviter);
            poll(friend_);
            if (inviter.game.over && friend_.game.over &&
                moves_of(inviter.game) == moves_of(friend_.game)) {
                return;
            }
            for (Machine *machine : {&inviter, &friend_}) {
                if (online_my_turn(&machine->game)) {
                    if (hook) {
                        hook(machine->game.moves);
                    }
                    play_own(*machine, !killed_before_publish(machine->game.moves));
                    if (killed_before_publish(machine->game.moves - 1)) {
                        restart(*machine);
                    }
                }
            }
            platform_sleep_us(200000);
        }
        FAIL() << "the games did not end together: " << inviter.game.moves << " and "
               << friend_.game.moves << " moves";
    }

    // Whether the game is killed between keeping and publishing the move after that many.
    std::function<bool(int)> killed_before_publish = [](int) { return false; };

    // Checks both games ended over the same moves and the same board.
    void expect_same_end()
    {
        EXPECT_TRUE(inviter.game.over);
        EXPECT_EQ(moves_of(inviter.game), moves_of(friend_.game));
        EXPECT_EQ(board_of(inviter.game), board_of(friend_.game));
        EXPECT_GT(inviter.game.moves, 10);
    }

    Machine inviter{};
    Machine friend_{};
};

// ---- Whole games ----

struct GameCase {
    const char *name;
    int rules;
    int stones;
};
constexpr GameCase GAME_CASES[] = {{"awari_4", test::AWARI, 4},
                                   {"mancala_4", test::MANCALA_RULES, 4},
                                   {"awari_6", test::AWARI, 6},
                                   {"mancala_8", test::MANCALA_RULES, 8}};

class OnlineWholeGame : public Online, public ::testing::WithParamInterface<GameCase>
{
};

TEST_P(OnlineWholeGame, EndsWithTheSameBoardOnBothMachines)
{
    start(GetParam().rules, GetParam().stones);
    EXPECT_EQ(friend_.game.rules, GetParam().rules);
    EXPECT_EQ(friend_.game.stones, GetParam().stones);
    EXPECT_EQ(online_local_side(&inviter.game), test::SOUTH);
    EXPECT_EQ(online_local_side(&friend_.game), test::NORTH);
    play_out();
    expect_same_end();
    char check_a[5], check_b[5];
    online_check(&inviter.game, check_a);
    online_check(&friend_.game, check_b);
    EXPECT_EQ(strlen(check_a), 4u);
    EXPECT_STREQ(check_a, check_b);
}

INSTANTIATE_TEST_SUITE_P(Rules, OnlineWholeGame, ::testing::ValuesIn(GAME_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Faults of the network and the machines ----

struct FaultCase {
    const char *name;
    std::function<void(Online &, int)> fault; // before the own move after that many moves
    int kill_after;                           // the game killed before publishing this move
};

// Faults injected at moves 3..9.
bool loc_now(int moves)
{
    return moves >= 3 && moves <= 9;
}

const FaultCase FAULT_CASES[] = {
    {"drops", [](Online &, int m) { loc_now(m) ? fake::net_drop(m % 2, 2) : void(); }, -1},
    {"repeats", [](Online &, int m) { loc_now(m) ? fake::net_repeat(m % 2, 3) : void(); }, -1},
    {"reordering", [](Online &, int m) { loc_now(m) ? fake::net_reorder(m % 2) : void(); }, -1},
    {"delays", [](Online &, int m) { loc_now(m) ? fake::net_delay(m % 2, 2, 4000) : void(); }, -1},
    {"acknowledged_and_lost",
     [](Online &, int m) { loc_now(m) ? fake::net_lose_publishes(m % 2, 1) : void(); }, -1},
    {"disconnects",
     [](Online &, int m) { m == 4 || m == 7 ? fake::net_disconnect(m % 2, 30000) : void(); }, -1},
    {"broker_restart_keeping",
     [](Online &, int m) { m == 5 ? fake::net_restart_broker(true, 3000) : void(); }, -1},
    {"broker_restart_losing_everything",
     [](Online &, int m) { m == 5 ? fake::net_restart_broker(false, 3000) : void(); }, -1},
    {"killed_between_keeping_and_publishing", nullptr, 6},
    {"restarted_from_kept_text",
     [](Online &online, int m) { m == 6 || m == 9 ? online.restart_inviter() : void(); }, -1},
};

class OnlineFault : public Online, public ::testing::WithParamInterface<FaultCase>
{
};

TEST_P(OnlineFault, EndsWithTheSameBoardOnBothMachines)
{
    start(test::MANCALA_RULES, 4);
    int kill_after = GetParam().kill_after;
    killed_before_publish = [kill_after](int moves) { return moves == kill_after; };
    auto fault = GetParam().fault;
    play_out([&](int moves) {
        if (fault) {
            fault(*this, moves);
        }
    });
    expect_same_end();
}

INSTANTIATE_TEST_SUITE_P(Faults, OnlineFault, ::testing::ValuesIn(FAULT_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
