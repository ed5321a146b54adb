// The search bench: fixed positions searched at a fixed level; nodes, time, nodes per second.
#include "mancala.h"
#include "minimax.h"
#include "psp_global.h"

#include <iterator>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

namespace
{

// One position of the bench: the board in the game's pit numbering and who is to move.
struct BenchPosition {
    const char *name;
    int rules; // 0 Awari, 1 Mancala
    int side;  // 0 South, 1 North
    int pits[12];
};

constexpr BenchPosition loc_positions[] = {
    {"awari opening 4", 0, 0, {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}},
    {"awari opening 8", 0, 0, {8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8}},
    {"awari middle 1", 0, 1, {0, 5, 2, 7, 1, 3, 4, 0, 6, 2, 1, 3}},
    {"awari middle 2", 0, 0, {3, 1, 0, 9, 2, 4, 1, 5, 0, 3, 2, 6}},
    {"awari middle 3", 0, 1, {12, 0, 1, 1, 0, 2, 0, 3, 4, 0, 1, 2}},
    {"mancala opening 4", 1, 0, {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}},
    {"mancala opening 8", 1, 0, {8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8}},
    {"mancala middle 1", 1, 1, {1, 6, 0, 5, 3, 2, 0, 4, 7, 1, 5, 2}},
    {"mancala middle 2", 1, 0, {2, 0, 8, 1, 4, 3, 6, 2, 0, 3, 1, 5}},
    {"mancala middle 3", 1, 1, {0, 0, 3, 1, 2, 0, 13, 1, 0, 2, 0, 1}},
};

constexpr int POSITION_COUNT = (int)std::size(loc_positions);

long long loc_nodes = 0;

// Processor time of this process in seconds: the machine may be shared, so wall time is not used.
double loc_cpu_seconds(void)
{
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

// The stack's push, counting one node: every step of the search pushes exactly once.
void loc_counting_push(void)
{
    loc_nodes++;
    pushBoard();
}

// Puts a position on the game's board, as the computer's turn finds it.
void loc_set_position(const BenchPosition &position)
{
    MANCALA.game_rules = position.rules;
    MANCALA.side_to_move = position.side;
    memcpy(MANCALA.pits, position.pits, sizeof(MANCALA.pits));
}

// Searches a position with the game's callbacks and a counting push; the chosen hole.
int loc_search_counted(const BenchPosition &position, int level)
{
    loc_set_position(position);
    initGame();
    srand(1);
    minimax_do_move_f doMove = position.rules == 0 ? awari_doMove : mancala_doMove;
    int *move = miniMax(loc_counting_push, popBoard, getMoves, doMove, undoMove, evalBoard,
                        position.side, level);
    return move != nullptr ? *move : -1;
}

// The game's own search of a position with the same coin tosses; the chosen hole.
int loc_search_game(const BenchPosition &position, int level)
{
    loc_set_position(position);
    initGame();
    srand(1);
    int *move = getBestMove(position.side, level);
    return move != nullptr ? *move : -1;
}

// The expected figures given on the command line.
struct Expected {
    bool check;
    long long nodes;
    int holes[POSITION_COUNT];
};

// Reads "h,h,...": one chosen hole per position; false unless there is one for each.
bool loc_parse_holes(const char *text, int *holes)
{
    for (int k = 0; k < POSITION_COUNT; k++) {
        char *end;
        holes[k] = (int)strtol(text, &end, 10);
        if (end == text || (*end != ',' && *end != '\0') ||
            (*end == '\0') != (k == POSITION_COUNT - 1)) {
            return false;
        }
        text = end + 1;
    }
    return true;
}

// Reads "[level] [--expect NODES HOLES]"; false on anything else.
bool loc_parse_args(int argc, char **argv, int *level, Expected *expected)
{
    expected->check = false;
    int arg = 1;
    if (arg < argc && argv[arg][0] != '-') {
        *level = atoi(argv[arg++]);
    }
    if (*level < 1 || *level > 20) {
        return false;
    }
    if (arg + 3 == argc && strcmp(argv[arg], "--expect") == 0) {
        expected->check = true;
        expected->nodes = atoll(argv[arg + 1]);
        return loc_parse_holes(argv[arg + 2], expected->holes);
    }
    return arg == argc;
}

// The figures of a run so far.
struct Totals {
    long long nodes;
    double seconds;
    int failures;
};

// Searches one position, prints its line and checks it against what was expected.
void loc_bench_position(int k, int level, const Expected &expected, Totals *totals)
{
    const BenchPosition &position = loc_positions[k];
    loc_nodes = 0;
    double start = loc_cpu_seconds();
    int hole = loc_search_counted(position, level);
    double seconds = loc_cpu_seconds() - start;
    printf("%-18s %5d %4d %12lld %10.1f %8.2f\n", position.name, level, hole, loc_nodes,
           seconds * 1e3, loc_nodes / seconds / 1e6);
    totals->nodes += loc_nodes;
    totals->seconds += seconds;
    if (expected.check && hole != expected.holes[k]) {
        printf("  expected hole %d\n", expected.holes[k]);
        totals->failures++;
    }
    if (expected.check && loc_search_game(position, level) != hole) {
        printf("  the game's own search chose another hole\n");
        totals->failures++;
    }
}

// Runs every position at the level, prints a line each and the totals; 0 when all is as expected.
int loc_run(int level, const Expected &expected)
{
    printf("%-18s %5s %4s %12s %10s %8s\n", "position", "level", "hole", "nodes", "cpu ms", "Mnps");
    Totals totals = {0, 0.0, 0};
    for (int k = 0; k < POSITION_COUNT; k++) {
        loc_bench_position(k, level, expected, &totals);
    }
    printf("%-18s %5d %4s %12lld %10.1f %8.2f\n", "total", level, "", totals.nodes,
           totals.seconds * 1e3, totals.nodes / totals.seconds / 1e6);
    if (expected.check && totals.nodes != expected.nodes) {
        printf("  expected %lld nodes\n", expected.nodes);
        totals.failures++;
    }
    return totals.failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    int level = 10;
    Expected expected;
    if (!loc_parse_args(argc, argv, &level, &expected)) {
        fprintf(stderr, "usage: %s [level 1..20] [--expect NODES HOLE,HOLE,...]\n", argv[0]);
        return 2;
    }
    return loc_run(level, expected);
}
