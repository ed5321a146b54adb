// The search bench: fixed positions searched at a fixed level by the full-width and the pruned
// search; chosen holes, nodes, time, nodes per second, and whether the two agree.
#include "rand_count.h"
#include "alphabeta.h"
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

// What one search of a position gave: the chosen hole, nodes, the median time, rand calls.
struct SearchResult {
    int hole;
    long long nodes;
    double seconds;
    int rand_calls;
};

// The middle of a few times.
double loc_median(double *times, int count)
{
    for (int k = 1; k < count; k++) {
        for (int j = k; j > 0 && times[j - 1] > times[j]; j--) {
            double swap = times[j];
            times[j] = times[j - 1];
            times[j - 1] = swap;
        }
    }
    return times[count / 2];
}

constexpr int MAX_RUNS = 99;

// Searches a position runs times, the full-width search with the game's callbacks and a counting
// push, or the pruned search; its hole, nodes, rand calls and median time.
SearchResult loc_search(const BenchPosition &position, int level, bool pruned, int runs)
{
    SearchResult result = {-1, 0, 0.0, 0};
    double times[MAX_RUNS];
    for (int run = 0; run < runs; run++) {
        loc_set_position(position);
        initGame();
        srand(1);
        loc_nodes = 0;
        double start = loc_cpu_seconds();
        int *move;
        if (pruned) {
            move = alphabeta_get_best_move(position.side, level);
            loc_nodes = alphabeta_nodes;
        } else {
            minimax_do_move_f doMove = position.rules == 0 ? awari_doMove : mancala_doMove;
            move = miniMax(loc_counting_push, popBoard, getMoves, doMove, undoMove, evalBoard,
                           position.side, level);
        }
        times[run] = loc_cpu_seconds() - start;
        result = {move != nullptr ? *move : -1, loc_nodes, 0.0, rand_calls_since(1)};
    }
    result.seconds = loc_median(times, runs);
    return result;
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

// How the bench runs: which searches, at which level, how often, and what it expects.
struct Options {
    int level;
    bool full_width; // the full-width search, the reference
    bool pruned;     // the pruned search
    int runs;        // each search timed this often, the median reported
    int position;    // the one position searched, or -1 for all
    Expected expected;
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

// Reads "[LEVEL | --pruned-only LEVEL | --full-width-only LEVEL] [--runs N] [--position K]
// [--expect NODES HOLES]"; false on anything else.
bool loc_parse_args(int argc, char **argv, Options *options)
{
    *options = {10, true, true, 1, -1, {false, 0, {}}};
    int arg = 1;
    if (arg < argc && argv[arg][0] != '-') {
        options->level = atoi(argv[arg++]);
    } else if (arg + 1 < argc && strcmp(argv[arg], "--pruned-only") == 0) {
        options->full_width = false;
        options->level = atoi(argv[arg + 1]);
        arg += 2;
    } else if (arg + 1 < argc && strcmp(argv[arg], "--full-width-only") == 0) {
        options->pruned = false;
        options->level = atoi(argv[arg + 1]);
        arg += 2;
    }
    if (options->level < 1 || options->level > 20) {
        return false;
    }
    if (arg + 1 < argc && strcmp(argv[arg], "--runs") == 0) {
        options->runs = atoi(argv[arg + 1]);
        arg += 2;
    }
    if (options->runs < 1 || options->runs > MAX_RUNS) {
        return false;
    }
    if (arg + 1 < argc && strcmp(argv[arg], "--position") == 0) {
        options->position = atoi(argv[arg + 1]);
        arg += 2;
    }
    if (options->position < -1 || options->position >= POSITION_COUNT) {
        return false;
    }
    if (arg + 3 == argc && strcmp(argv[arg], "--expect") == 0) {
        options->expected.check = true;
        options->expected.nodes = atoll(argv[arg + 1]);
        return loc_parse_holes(argv[arg + 2], options->expected.holes);
    }
    return arg == argc;
}

// The figures of a run so far: the first search's (full width, or pruned alone), the pruned's.
struct Totals {
    long long nodes[2];
    double seconds[2];
    int failures;
};

// Prints a search's figures, without the end of the line.
void loc_print_search(const SearchResult &result)
{
    printf(" %4d %12lld %10.2f %8.2f", result.hole, result.nodes, result.seconds * 1e3,
           result.nodes / result.seconds / 1e6);
}

// Searches one position, prints its line and checks it against what was expected: the holes
// given, the game's own search, and the two searches against each other.
void loc_bench_position(int k, const Options &options, Totals *totals)
{
    const BenchPosition &position = loc_positions[k];
    printf("%-18s %5d", position.name, options.level);
    SearchResult first = {-1, 0, 0.0, 0};
    bool agree = true;
    if (options.full_width) {
        first = loc_search(position, options.level, false, options.runs);
        loc_print_search(first);
    }
    if (options.pruned) {
        SearchResult pruned = loc_search(position, options.level, true, options.runs);
        loc_print_search(pruned);
        if (options.full_width) {
            agree = pruned.hole == first.hole && pruned.rand_calls == first.rand_calls;
            printf(" %7.0fx %s", first.seconds / pruned.seconds, agree ? "yes" : "NO");
            totals->nodes[1] += pruned.nodes;
            totals->seconds[1] += pruned.seconds;
        } else {
            first = pruned;
        }
    }
    printf("\n");
    totals->nodes[0] += first.nodes;
    totals->seconds[0] += first.seconds;
    if (!agree) {
        printf("  the pruned search chose another hole or tossed other coins\n");
        totals->failures++;
    }
    const Expected &expected = options.expected;
    if (expected.check && first.hole != expected.holes[k]) {
        printf("  expected hole %d\n", expected.holes[k]);
        totals->failures++;
    }
    if (expected.check && options.full_width &&
        loc_search_game(position, options.level) != first.hole) {
        printf("  the game's own search chose another hole\n");
        totals->failures++;
    }
}

// Runs every position at the level, prints a line each and the totals; 0 when all is as expected.
int loc_run(const Options &options)
{
    const char *search_header = " hole        nodes     cpu ms     Mnps";
    printf("%-18s %5s%s%s\n", "position", "level", search_header,
           options.full_width && options.pruned ? search_header : "");
    if (options.full_width && options.pruned) {
        printf("%-18s %5s %-37s %-37s %8s %s\n", "", "", " full width", " pruned", "speed-up",
               "agree");
    }
    Totals totals = {{0, 0}, {0.0, 0.0}, 0};
    for (int k = 0; k < POSITION_COUNT; k++) {
        if (options.position < 0 || options.position == k) {
            loc_bench_position(k, options, &totals);
        }
    }
    printf("%-18s %5d %4s %12lld %10.2f %8.2f", "total", options.level, "", totals.nodes[0],
           totals.seconds[0] * 1e3, totals.nodes[0] / totals.seconds[0] / 1e6);
    if (options.full_width && options.pruned) {
        printf(" %4s %12lld %10.2f %8.2f %7.0fx", "", totals.nodes[1], totals.seconds[1] * 1e3,
               totals.nodes[1] / totals.seconds[1] / 1e6, totals.seconds[0] / totals.seconds[1]);
    }
    printf("\n");
    if (options.expected.check && totals.nodes[0] != options.expected.nodes) {
        printf("  expected %lld nodes\n", options.expected.nodes);
        totals.failures++;
    }
    return totals.failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    if (!loc_parse_args(argc, argv, &options)) {
        fprintf(stderr,
                "usage: %s [LEVEL | --pruned-only LEVEL | --full-width-only LEVEL] [--runs N]\n"
                "          [--position K] [--expect NODES HOLE,...]\n"
                "  LEVEL 1..20 (10 when not given): the full-width and the pruned search side by\n"
                "  side; --pruned-only, --full-width-only: one search alone; --runs: the median\n"
                "  of N timings; --position: only the K-th position (0..9); --expect: the nodes\n"
                "  and holes of the first search shown\n",
                argv[0]);
        return 2;
    }
    return loc_run(options);
}
