// The pruned search against the full-width search over many positions: random positions,
// every opening, self-play games; and the computer's turn timed against the full-width search.
#include "rand_count.h"
#include "alphabeta.h"
#include "mancala.h"
#include "minimax.h"
#include "psp_global.h"
#include "psp_play.h"

#include <random>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

namespace
{

constexpr int AWARI = 0;

// Processor time of this process in seconds.
double loc_cpu_seconds(void)
{
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

// A position of the comparison: the search's board, the side to move and the rule set.
struct Position {
    SearchBoard board;
    int side;
    int rules;
};

// Plays a move on board 0 under the position's rules; the side to move next.
int loc_play(int rules, int side, int *move)
{
    return rules == AWARI ? awari_doMove(side, move) : mancala_doMove(side, move);
}

// Puts a position on board 0 with the move lists prepared, as the computer's turn does.
void loc_set_root(const Position &position)
{
    MANCALA.game_rules = position.rules;
    initGame();
    boardStack[0] = position.board;
}

// Plays up to plies random moves from the board on board 0; the side to move after them.
int loc_random_moves(std::mt19937 &random, int rules, int side, int plies)
{
    for (int ply = 0; ply < plies; ply++) {
        int count = 0;
        int **moves = getMoves(side, &count);
        if (moves == nullptr) {
            break;
        }
        side = loc_play(rules, side, moves[random() % count]);
    }
    return side;
}

// The opening of a rule set with stones in every hole.
Position loc_opening(int rules, int stones, int side)
{
    Position position = {};
    memset(position.board.hole, stones, sizeof(position.board.hole));
    position.side = side;
    position.rules = rules;
    return position;
}

// A random position: half of them a game played on from an opening by random moves, half
// stones scattered into a few holes (rows run empty, holes fill past a full round).
Position loc_random_position(std::mt19937 &random)
{
    int rules = (int)(random() % 2);
    Position position = loc_opening(rules, 0, (int)(random() % 2));
    if (random() % 2 == 0) {
        loc_set_root(loc_opening(rules, 4 + (int)(random() % 5), 0));
        position.side = loc_random_moves(random, rules, position.side, (int)(random() % 40));
        position.board = boardStack[0];
        return position;
    }
    int total = 0;
    int filled = (int)(random() % 13);
    for (int k = 0; k < filled && total < 80; k++) {
        int stones = random() % 6 == 0 ? 10 + (int)(random() % 12) : 1 + (int)(random() % 5);
        position.board.hole[random() % 2][random() % 6] += (uint8_t)stones;
        total += stones;
    }
    position.board.store[0] = (uint8_t)(random() % 10);
    position.board.store[1] = (uint8_t)(random() % 10);
    return position;
}

// The figures of a comparison so far.
struct Tally {
    long long positions;
    long long differences;
    long long full_nodes;
    long long pruned_nodes;
    double full_seconds;
    double pruned_seconds;
};

long long loc_nodes;

// The stack's push, counting one node.
void loc_counting_push(void)
{
    loc_nodes++;
    pushBoard();
}

// Searches a position with both searches and the same coins; the chosen hole (-1 for none).
// Prints the position when they differ.
int loc_compare(const Position &position, int depth, unsigned seed, Tally *tally)
{
    loc_set_root(position);
    srand(seed);
    loc_nodes = 0;
    double start = loc_cpu_seconds();
    minimax_do_move_f doMove = position.rules == AWARI ? awari_doMove : mancala_doMove;
    int *want = miniMax(loc_counting_push, popBoard, getMoves, doMove, undoMove, evalBoard,
                        position.side, depth);
    tally->full_seconds += loc_cpu_seconds() - start;
    tally->full_nodes += loc_nodes;
    int want_calls = rand_calls_since(seed);

    loc_set_root(position);
    srand(seed);
    start = loc_cpu_seconds();
    int *got = alphabeta_get_best_move(position.side, depth);
    tally->pruned_seconds += loc_cpu_seconds() - start;
    tally->pruned_nodes += alphabeta_nodes;
    int got_calls = rand_calls_since(seed);

    tally->positions++;
    int want_hole = want != nullptr ? *want : -1;
    int got_hole = got != nullptr ? *got : -1;
    if (want_hole != got_hole || want_calls != got_calls) {
        tally->differences++;
        printf("DIFFERENT: %s depth %d side %d seed %u holes",
               position.rules == AWARI ? "awari" : "mancala", depth, position.side, seed);
        for (int k = 0; k < 14; k++) {
            printf(" %d", ((const uint8_t *)&position.board)[k]);
        }
        printf(": full width %d (%d coins), pruned %d (%d coins)\n", want_hole, want_calls,
               got_hole, got_calls);
    }
    return want_hole;
}

// Prints a comparison's figures: full width against pruned.
void loc_report(const char *what, const Tally &tally)
{
    printf("%-26s %7lld positions %3lld different", what, tally.positions, tally.differences);
    if (tally.full_nodes > 0) { // the computer's turn counts only the pruned search's nodes
        printf("  nodes full width %12lld / pruned %10lld (%5.0fx)", tally.full_nodes,
               tally.pruned_nodes, (double)tally.full_nodes / (double)tally.pruned_nodes);
    } else {
        printf("  nodes pruned %10lld", tally.pruned_nodes);
    }
    printf("  cpu s full width %8.2f / pruned %6.2f (%5.0fx)\n", tally.full_seconds,
           tally.pruned_seconds, tally.full_seconds / tally.pruned_seconds);
    fflush(stdout);
}

// Random positions, the depth drawn from 1..max_depth.
void loc_random_run(std::mt19937 &random, long long count, int max_depth, Tally *total)
{
    Tally tally = {};
    for (long long k = 0; k < count; k++) {
        Position position = loc_random_position(random);
        int depth = 1 + (int)(random() % (unsigned)max_depth);
        loc_compare(position, depth, (unsigned)random(), &tally);
        if ((k + 1) % 10000 == 0) {
            loc_report("random positions so far", tally);
        }
    }
    loc_report("random positions", tally);
    total->differences += tally.differences;
}

// Every opening of 4..8 stones, both rule sets, either side to move, at the depth.
void loc_openings_run(int depth, Tally *total)
{
    Tally tally = {};
    for (int rules = 0; rules < 2; rules++) {
        for (int stones = 4; stones <= 8; stones++) {
            for (int side = 0; side < 2; side++) {
                loc_compare(loc_opening(rules, stones, side), depth, 1, &tally);
            }
        }
    }
    loc_report("openings", tally);
    total->differences += tally.differences;
}

// Games of the computer against itself at the depth from random openings, a few random moves
// in, each position compared; the game's stores start at 0 for every search, as the computer's
// turn has them.
void loc_self_play_run(std::mt19937 &random, long long count, int depth, Tally *total)
{
    Tally tally = {};
    while (tally.positions < count) {
        int rules = (int)(random() % 2);
        loc_set_root(loc_opening(rules, 4 + (int)(random() % 5), 0));
        Position position = {boardStack[0], 0, rules};
        position.side = loc_random_moves(random, rules, (int)(random() % 2), (int)(random() % 5));
        position.board = boardStack[0];
        while (tally.positions < count) {
            position.board.store[0] = 0;
            position.board.store[1] = 0;
            int hole = loc_compare(position, depth, (unsigned)random(), &tally);
            if (hole < 0) {
                break;
            }
            loc_set_root(position);
            position.side = loc_play(rules, position.side, &hole);
            position.board = boardStack[0];
            int winner;
            if (checkAndFixWin(&winner) != 0) {
                break;
            }
        }
        if (tally.positions % 100 == 0) {
            loc_report("self-play so far", tally);
        }
    }
    loc_report("self-play positions", tally);
    total->differences += tally.differences;
}

// The computer's turn (psp_ai_get_best_move) against the full-width search at the level, over
// count random positions from the middle of games; the total times of both.
void loc_turn_run(std::mt19937 &random, int count, int level, Tally *total)
{
    Tally tally = {};
    for (int k = 0; k < count; k++) {
        int rules = (int)(random() % 2);
        int side = 0;
        int moves = 0;
        do { // both rows hold stones: the game goes on
            loc_set_root(loc_opening(rules, 4 + (int)(random() % 5), 0));
            side = loc_random_moves(random, rules, (int)(random() % 2), 8 + (int)(random() % 16));
        } while (getMoves(side, &moves) == nullptr || getMoves(side ^ 1, &moves) == nullptr);
        MANCALA.game_rules = rules;
        MANCALA.side_to_move = side;
        MANCALA.level = level;
        for (int h = 0; h < 6; h++) {
            MANCALA.pits[5 - h] = boardStack[0].hole[0][h];
            MANCALA.pits[11 - h] = boardStack[0].hole[1][h];
        }
        unsigned seed = (unsigned)random();
        srand(seed);
        double start = loc_cpu_seconds();
        initGame();
        int hole = *getBestMove(side, level);
        tally.full_seconds += loc_cpu_seconds() - start;
        int want_calls = rand_calls_since(seed);
        srand(seed);
        start = loc_cpu_seconds();
        int column = psp_ai_get_best_move();
        tally.pruned_seconds += loc_cpu_seconds() - start;
        tally.pruned_nodes += alphabeta_nodes;
        tally.positions++;
        if (column != (side == 0 ? 5 - hole : hole) || rand_calls_since(seed) != want_calls) {
            printf("DIFFERENT: the computer's turn at level %d\n", level);
            tally.differences++;
        }
    }
    char what[64];
    snprintf(what, sizeof(what), "computer's turn, level %d", level);
    loc_report(what, tally);
    total->differences += tally.differences;
}

} // namespace

int main(int argc, char **argv)
{
    std::mt19937 random(1);
    Tally total = {};
    int arg = 1;
    for (; arg < argc; arg++) {
        const char *option = argv[arg];
        bool has_count = arg + 1 < argc;
        if (strcmp(option, "--seed") == 0 && has_count) {
            random.seed((unsigned)atol(argv[++arg]));
        } else if (strcmp(option, "--random") == 0 && has_count) {
            loc_random_run(random, atoll(argv[++arg]), 9, &total);
        } else if (strcmp(option, "--openings") == 0 && has_count) {
            loc_openings_run(atoi(argv[++arg]), &total);
        } else if (strcmp(option, "--self-play") == 0 && has_count) {
            loc_self_play_run(random, atoll(argv[++arg]), 10, &total);
        } else if (strcmp(option, "--turns") == 0 && arg + 2 < argc) {
            int level = atoi(argv[++arg]);
            loc_turn_run(random, atoi(argv[++arg]), level, &total);
        } else {
            break;
        }
    }
    if (arg != argc || argc == 1) {
        fprintf(stderr,
                "usage: %s [--seed S] [--random N] [--openings DEPTH] [--self-play N] "
                "[--turns LEVEL N] ...\n"
                "  --random N: N random positions at depths 1..9\n"
                "  --openings DEPTH: the openings of 4..8 stones, both rules, either side\n"
                "  --self-play N: N positions of games played at level 10\n"
                "  --turns LEVEL N: the computer's turn timed against the full-width search\n"
                "  on N random positions from the middle of games\n",
                argv[0]);
        return 2;
    }
    printf("%lld differences\n", total.differences);
    return total.differences == 0 ? 0 : 1;
}
