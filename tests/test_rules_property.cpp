// Random games under both rules and every starting count: stones are never lost or made, the
// turn passes as it should, every move is animated stone by stone, and every game ends.
#include "fake_platform.h"
#include "psp_global.h"
#include "psp_play.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <string.h>
#include <tuple>
#include <sys/stat.h>

namespace
{

constexpr unsigned int STEP_US = 300000;
constexpr int GAMES_PER_SETTING = 200; // for each rule set and each starting count 4..8
constexpr int MOVE_LIMIT = 1000;       // a game this long is taken as one that never ends

// A transparent 1x1 PNG: stand-in artwork that costs next to nothing to draw, so that every
// animation step still redraws the game screen, but quickly.
constexpr unsigned char TINY_PNG[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
    0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0b, 0x49, 0x44, 0x41, 0x54, 0x78,
    0xda, 0x63, 0x60, 0x00, 0x02, 0x00, 0x00, 0x05, 0x00, 0x01, 0xe9, 0xfa, 0xdc, 0xd8,
    0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Pits, stores and the side to move: what makes two moments of a game the same position.
using Position = std::array<int, 15>;

// What a move did, seen from outside: the pit played, the record before and the steps shown.
struct Played {
    int origin;
    MANCALA_t before;
    int steps;
};

// Stones in all pits and both stores.
int stones_in_play(void)
{
    int sum = MANCALA.score[0] + MANCALA.score[1];
    for (int stones : MANCALA.pits) {
        sum += stones;
    }
    return sum;
}

// Pits from the origin to pit, in sowing order (1..11).
int distance(int origin, int pit)
{
    return (pit - origin + 12) % 12;
}

// Awari: every emptied pit of the opponent's row was captured, one step each, on top of one
// step per stone sown.
void check_awari_move(const Played &m)
{
    int side = m.before.side_to_move;
    int stones = m.before.pits[m.origin];
    int first = side == 1 ? 0 : 6;
    int emptied = 0;
    int taken = 0;
    for (int pit = first; pit < first + 6; pit++) {
        int d = distance(m.origin, pit);
        int received = stones / 11 + (d <= stones % 11 ? 1 : 0);
        if (MANCALA.pits[pit] == 0 && m.before.pits[pit] + received > 0) {
            emptied++;
            taken += m.before.pits[pit] + received;
        }
    }
    EXPECT_EQ(MANCALA.score[side] - m.before.score[side], taken) << "captured stones";
    EXPECT_EQ(m.steps, stones + emptied) << "a step per stone and per captured pit";
    EXPECT_EQ(MANCALA.side_to_move, 1 - side) << "the turn passes";
}

// Mancala: the sowing passes the mover's store every 13 stones; a capture is two steps.
void check_mancala_move(const Played &m)
{
    int side = m.before.side_to_move;
    int stones = m.before.pits[m.origin];
    int to_store = side == 1 ? 12 - m.origin : 6 - m.origin; // 1..6: the store's turn in the round
    int in_store = stones >= to_store ? (stones - to_store) / 13 + 1 : 0;
    int gained = MANCALA.score[side] - m.before.score[side];
    bool captured = gained > in_store;
    EXPECT_EQ(m.steps, stones - in_store + (captured ? 2 : 0))
        << "a step per stone in a pit, none for a stone in the store, two per capture";
    bool ends_in_store = stones % 13 == to_store;
    EXPECT_EQ(MANCALA.side_to_move, ends_in_store ? side : 1 - side)
        << "the turn passes unless the last stone went into the mover's store";
}

// The checks every move must pass, under either rule set.
void check_move(const Played &m, int total)
{
    int side = m.before.side_to_move;
    EXPECT_EQ(stones_in_play(), total) << "stones in pits and stores";
    for (int stones : MANCALA.pits) {
        EXPECT_GE(stones, 0);
    }
    EXPECT_EQ(MANCALA.score[1 - side], m.before.score[1 - side]) << "the opponent's store";
    EXPECT_EQ(MANCALA.cursor[0], m.before.cursor[0]);
    EXPECT_EQ(MANCALA.cursor[1], m.before.cursor[1]);
    if (MANCALA.game_rules == 0) {
        check_awari_move(m);
    } else {
        check_mancala_move(m);
    }
}

// Plays a random pit of the side to move: tries the columns in random order until one is taken.
// A refused pit must leave everything as it was. Returns what the move did.
Played play_random_move(std::mt19937 &random)
{
    std::array<int, 6> columns = {0, 1, 2, 3, 4, 5};
    std::shuffle(columns.begin(), columns.end(), random);
    int side = MANCALA.side_to_move;
    for (int column : columns) {
        MANCALA.cursor[side] = column;
        Played m = {side == 1 ? 11 - column : column, MANCALA, 0};
        fake::reset();
        int played = psp_play_player_move();
        m.steps = fake::flips();
        EXPECT_EQ(fake::sleeps_of(STEP_US), m.steps) << "each step flips and pauses";
        EXPECT_EQ(fake::sleeps(), m.steps);
        if (played) {
            return m;
        }
        EXPECT_EQ(memcmp(&m.before, &MANCALA, sizeof(MANCALA)), 0) << "a refused pit";
        EXPECT_EQ(m.steps, 0);
    }
    ADD_FAILURE() << "the game goes on, yet every pit of the side to move is refused";
    return {-1, MANCALA, 0};
}

// The position on the board now.
Position position_now(void)
{
    Position position;
    std::copy(std::begin(MANCALA.pits), std::end(MANCALA.pits), position.begin());
    position[12] = MANCALA.score[0];
    position[13] = MANCALA.score[1];
    position[14] = MANCALA.side_to_move;
    return position;
}

// How one random game went.
struct GameResult {
    int moves;
    int steps;     // animation steps of all its moves
    bool resigned; // it came round to a position seen before and the players gave it up
};

// Plays one game of random moves to its end and settles it. A game can go round for ever (two
// lone stones chasing each other, every move forced); when a position comes round again the
// players resign it, as they would from the menu.
GameResult play_random_game(std::mt19937 &random, int rules, int stones)
{
    MANCALA.game_rules = rules;
    MANCALA.init_stones = stones;
    psp_global_reset();
    int total = 12 * stones;
    std::set<Position> seen;
    GameResult result = {0, 0, false};
    while (!psp_play_is_game_over()) {
        if (result.moves == MOVE_LIMIT) {
            ADD_FAILURE() << "no end after " << MOVE_LIMIT << " moves";
            return result;
        }
        Played m = play_random_move(random);
        if (m.origin < 0) {
            return result;
        }
        check_move(m, total);
        result.moves++;
        result.steps += m.steps;
        if (!seen.insert(position_now()).second) {
            MANCALA.game_over = 2;
            result.resigned = true;
        }
    }
    psp_play_compute_final_score();
    EXPECT_EQ(MANCALA.score[0] + MANCALA.score[1], total) << "the settled stores hold every stone";
    return result;
}

class RandomGames : public ::testing::TestWithParam<std::tuple<int, int>>
{
  protected:
    void SetUp() override
    {
        write_tiny_artwork();
        test::start_game();
        fake::reset();
    }

    // Board, stones and arrows of one clear pixel (the loader tells the format from the content).
    void write_tiny_artwork(void)
    {
        ASSERT_EQ(mkdir("images", 0755), 0);
        std::string png((const char *)TINY_PNG, sizeof(TINY_PNG));
        for (int count = 0; count <= 10; count++) {
            char name[64];
            snprintf(name, sizeof(name), "images/stone%02d-50x50.png", count);
            dir.write(name, png);
        }
        dir.write("images/down-12x12.png", png);
        dir.write("images/up-12x12.png", png);
        dir.write("images/board.jpg", png);
    }

    test::WorkDir dir;
};

TEST_P(RandomGames, KeepEveryStoneAndEnd)
{
    const int rules = std::get<0>(GetParam());
    const int stones = std::get<1>(GetParam());
    std::mt19937 random(20261215u + (unsigned)(rules * 16 + stones));
    int games = 0;
    int longest = 0;
    int resigned = 0;
    long moves = 0;
    long steps = 0;
    for (int game = 0; game < GAMES_PER_SETTING && !HasFailure(); game++) {
        SCOPED_TRACE(testing::Message() << stones << " stones, game " << game);
        GameResult result = play_random_game(random, rules, stones);
        longest = std::max(longest, result.moves);
        resigned += result.resigned;
        moves += result.moves;
        steps += result.steps;
        games++;
    }
    RecordProperty("games", games);
    RecordProperty("longest_game", longest);
    RecordProperty("resigned_games", resigned);
    RecordProperty("moves", std::to_string(moves));
    RecordProperty("animation_steps", std::to_string(steps));
    std::printf("%d games (%d resigned going round), %ld moves, the longest game %d moves, "
                "%ld animation steps\n",
                games, resigned, moves, longest, steps);
}

INSTANTIATE_TEST_SUITE_P(Rules, RandomGames,
                         ::testing::Combine(::testing::Values(0, 1), ::testing::Range(4, 9)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param) == 0 ? "Awari"
                                                                             : "Mancala") +
                                    std::to_string(std::get<1>(info.param)) + "Stones";
                         });

} // namespace
