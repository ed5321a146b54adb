// The online load: many games at once between pairs of clients through a message broker, each side
// checking the other's moves by the rules, with the play's rate, latency and the broker's cost.
#include "mancala.h"

#include <mosquitto.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

constexpr int MAX_MOVES = 400; // moves a game of the load can hold
constexpr int KEEPALIVE_S = 10;
constexpr int FIRST_PAUSE_MS = 250;    // the pause after a failed try doubles from here...
constexpr int LONGEST_PAUSE_MS = 5000; // ...up to here
constexpr int REPUBLISH_MS = 1000;     // our record again while the friend's shows it lags
constexpr int CONNECT_TIMEOUT_MS = 10000;
constexpr unsigned char SUBSCRIPTION_REFUSED = 0x80;

// What the command line asks for.
struct Options {
    int games = 50;
    int moves = 20;    // moves of each game (fewer when the game ends before)
    int pace_ms = 100; // how long a side waits before its move
    int time_limit_s = 60;
    std::string servers = "mqtt://127.0.0.1:1883";
    std::vector<int> broker_pids;
    unsigned seed = 1;
    int subscribe_qos = 1; // the friend's topic subscribed at this QoS
    int kill_pid = 0;      // a broker (node) SIGKILLed during the play...
    int kill_after_ms = 0; // ...this long after the moves start
};

struct Address {
    std::string host;
    int port;
};

struct Game;

// One side of one game: its connection and its copy of the game.
struct Seat {
    Game *game;
    int side; // 0 South moves first, 1 North
    struct mosquitto *mosq;
    int address;    // index into the address list
    bool connected; // the broker accepted the connection and our subscription
    bool connecting;
    long long retry_at; // when to try the next address, ms
    long long connect_deadline;
    int pause_ms;
    // The game as this side holds it.
    SearchBoard board;
    int to_move;
    bool over;
    int moves;
    signed char move[MAX_MOVES];
    long long move_at;      // when our next move is due, ms
    long long published_at; // when our record last went out
    unsigned sequence;
    int friend_moves; // moves the friend's newest record holds
    std::string own_topic, friend_topic;
};

struct Game {
    int index;
    Seat seat[2];
    long long sent_at[MAX_MOVES]; // when the record with each move was first published
    bool diverged;
    double moved_after_kill; // when a side first took a move after the kill, 0 before
};

// What the run measured.
struct Tally {
    std::vector<double> latency_ms;
    long long moves_taken = 0;
    long long moves_played = 0;
    double killed_at = 0; // when the broker was killed, 0 when not
    int reconnects = 0;
    int refusals = 0;
};

std::vector<Address> loc_addresses;
Options loc_options;
Tally loc_tally;
std::mt19937 loc_random;
constexpr bool RULES_MANCALA = true; // a last stone in the store plays again
std::string loc_run; // this run's topic prefix, so runs never see each other's records
bool loc_playing;    // once every client is connected: the moves start together

long long loc_now_ms(void)
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count() / 1000;
}

double loc_now_exact_ms(void)
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count() / 1000.0;
}

// Reads "mqtt://HOST:PORT,..." into the address list; false when one cannot be read.
bool loc_read_servers(const std::string &text)
{
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find(',', at);
        if (end == std::string::npos)
            end = text.size();
        std::string one = text.substr(at, end - at);
        const std::string scheme = "mqtt://";
        size_t colon = one.rfind(':');
        if (one.compare(0, scheme.size(), scheme) != 0 || colon == std::string::npos ||
            colon < scheme.size())
            return false;
        std::string host = one.substr(scheme.size(), colon - scheme.size());
        if (host != "127.0.0.1" && host != "localhost") {
            fprintf(stderr, "online_load: loopback addresses only, not %s\n", host.c_str());
            return false;
        }
        loc_addresses.push_back({"127.0.0.1", atoi(one.c_str() + colon + 1)});
        at = end + 1;
    }
    return !loc_addresses.empty();
}

// ---- The rules: each side plays its own moves and checks the friend's on its own board ----

// A new game's board: four stones in every hole.
void loc_new_board(Seat &seat)
{
    memset(&seat.board, 0, sizeof seat.board);
    for (int side = 0; side < 2; side++)
        for (int hole = 0; hole < 6; hole++)
            seat.board.hole[side][hole] = 4;
    seat.to_move = 0;
    seat.over = false;
    seat.moves = 0;
}

// Plays a hole for the side to move on the seat's board; false (and nothing changed) when the
// hole is empty, the game over, or the move bound reached.
bool loc_play(Seat &seat, int hole)
{
    if (seat.over || seat.moves >= loc_options.moves || hole < 0 || hole > 5 ||
        seat.board.hole[seat.to_move][hole] == 0)
        return false;
    idx = 0;
    boardStack[0] = seat.board;
    int move = hole;
    int next =
        RULES_MANCALA ? mancala_doMove(seat.to_move, &move) : awari_doMove(seat.to_move, &move);
    int winner = 0;
    bool ended = checkAndFixWin(&winner) != 0;
    seat.board = boardStack[0];
    seat.move[seat.moves++] = (signed char)hole;
    seat.to_move = next;
    seat.over = ended || seat.moves >= loc_options.moves;
    return true;
}

// A random hole of the side to move that holds stones.
int loc_random_hole(const Seat &seat)
{
    int holes[6], count = 0;
    for (int hole = 0; hole < 6; hole++)
        if (seat.board.hole[seat.to_move][hole] > 0)
            holes[count++] = hole;
    return count ? holes[loc_random() % count] : -1;
}

// ---- The record: the whole game as one side holds it, published retained on its topic ----

std::string loc_record(const Seat &seat)
{
    std::string text = "v1 g" + std::to_string(seat.game->index) + " s" +
                       std::to_string(seat.side) + " q" + std::to_string(seat.sequence) + " m";
    for (int k = 0; k < seat.moves; k++)
        text += (char)('0' + seat.move[k]);
    return text;
}

void loc_publish(Seat &seat)
{
    seat.sequence++;
    std::string record = loc_record(seat);
    mosquitto_publish(seat.mosq, nullptr, seat.own_topic.c_str(), (int)record.size(), record.data(),
                      1, true);
    seat.published_at = loc_now_ms();
}

// Takes the friend's record: the moves that extend our game by the rules. A record that
// disagrees with our history, or a move the rules refuse, diverges the game.
void loc_take(Seat &seat, const char *text, int size)
{
    std::string record(text, size);
    size_t m = record.find(" m");
    if (record.compare(0, 3, "v1 ") != 0 || m == std::string::npos)
        return;
    std::string moves = record.substr(m + 2);
    seat.friend_moves = (int)moves.size();
    Game &game = *seat.game;
    double now = loc_now_exact_ms();
    for (int k = 0; k < (int)moves.size(); k++) {
        int hole = moves[k] - '0';
        if (k < seat.moves) {
            if (seat.move[k] != hole)
                game.diverged = true;
            continue;
        }
        if (seat.to_move == seat.side || !loc_play(seat, hole)) {
            game.diverged = true;
            return;
        }
        loc_tally.latency_ms.push_back(now - game.sent_at[k]);
        loc_tally.moves_taken++;
        if (loc_tally.killed_at > 0 && game.moved_after_kill == 0)
            game.moved_after_kill = now;
        if (!seat.over && seat.to_move == seat.side)
            seat.move_at = loc_now_ms() + loc_options.pace_ms;
        // The friend's last move: our record says once that we have it all.
        if (seat.over)
            loc_publish(seat);
    }
}

// ---- The connection: addresses in turn, a growing pause, everything sent again ----

void loc_connect(Seat &seat)
{
    const Address &address = loc_addresses[seat.address];
    seat.connecting = true;
    seat.connected = false;
    seat.connect_deadline = loc_now_ms() + CONNECT_TIMEOUT_MS;
    if (mosquitto_connect(seat.mosq, address.host.c_str(), address.port, KEEPALIVE_S) !=
        MOSQ_ERR_SUCCESS)
        seat.connect_deadline = 0; // failed at once: the next look moves on
}

// The try failed or the connection was lost: the next address after the pause.
void loc_fail(Seat &seat)
{
    if (seat.connected)
        loc_tally.reconnects++;
    seat.connected = false;
    seat.connecting = false;
    mosquitto_disconnect(seat.mosq);
    seat.address = (seat.address + 1) % (int)loc_addresses.size();
    seat.retry_at = loc_now_ms() + seat.pause_ms;
    seat.pause_ms = std::min(seat.pause_ms * 2, LONGEST_PAUSE_MS);
}

void loc_on_connect(struct mosquitto *mosq, void *data, int rc)
{
    Seat &seat = *(Seat *)data;
    if (rc != 0) {
        loc_fail(seat);
        return;
    }
    mosquitto_subscribe(mosq, nullptr, seat.friend_topic.c_str(), loc_options.subscribe_qos);
}

void loc_on_subscribe(struct mosquitto *, void *data, int, int count, const int *granted)
{
    Seat &seat = *(Seat *)data;
    for (int k = 0; k < count; k++)
        if (granted[k] == SUBSCRIPTION_REFUSED) {
            loc_tally.refusals++;
            loc_fail(seat);
            return;
        }
    seat.connected = true;
    seat.connecting = false;
    seat.pause_ms = FIRST_PAUSE_MS;
    loc_publish(seat); // on every connection: what the broker may not have kept
}

void loc_on_disconnect(struct mosquitto *, void *data, int)
{
    Seat &seat = *(Seat *)data;
    if (seat.connected || seat.connecting)
        loc_fail(seat);
}

void loc_on_message(struct mosquitto *, void *data, const struct mosquitto_message *message)
{
    Seat &seat = *(Seat *)data;
    if (message->payloadlen > 0)
        loc_take(seat, (const char *)message->payload, message->payloadlen);
}

// Our move when it is due, and our record again while the friend's shows it lags.
void loc_step(Seat &seat, long long now)
{
    Game &game = *seat.game;
    if (!seat.connected)
        return;
    if (loc_playing && !seat.over && seat.to_move == seat.side && now >= seat.move_at) {
        if (!loc_play(seat, loc_random_hole(seat))) {
            game.diverged = true;
            return;
        }
        game.sent_at[seat.moves - 1] = loc_now_exact_ms();
        loc_tally.moves_played++;
        loc_publish(seat);
        if (!seat.over && seat.to_move == seat.side)
            seat.move_at = now + loc_options.pace_ms;
        return;
    }
    long long wait = std::max(REPUBLISH_MS, 2 * loc_options.pace_ms);
    if (seat.friend_moves < seat.moves && now - seat.published_at >= wait)
        loc_publish(seat);
}

// A game is done once both sides have every move and agree.
bool loc_done(const Game &game)
{
    const Seat &a = game.seat[0], &b = game.seat[1];
    return a.over && b.over && a.moves == b.moves && a.friend_moves == a.moves &&
           b.friend_moves == b.moves;
}

// ---- The broker's cost, from /proc ----

struct Usage {
    long rss_kb;
    double cpu_s;
};

Usage loc_usage(int pid)
{
    Usage usage = {0, 0};
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/status", pid);
    if (FILE *file = fopen(path, "r")) {
        char line[256];
        while (fgets(line, sizeof line, file))
            if (sscanf(line, "VmRSS: %ld", &usage.rss_kb) == 1)
                break;
        fclose(file);
    }
    snprintf(path, sizeof path, "/proc/%d/stat", pid);
    if (FILE *file = fopen(path, "r")) {
        char text[1024];
        size_t size = fread(text, 1, sizeof text - 1, file);
        text[size] = 0;
        fclose(file);
        // Fields after the command's closing parenthesis: utime and stime are the 12th and 13th.
        const char *rest = strrchr(text, ')');
        unsigned long utime = 0, stime = 0;
        if (rest && sscanf(rest + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime,
                           &stime) == 2)
            usage.cpu_s = (double)(utime + stime) / (double)sysconf(_SC_CLK_TCK);
    }
    return usage;
}

Usage loc_brokers_usage(void)
{
    Usage total = {0, 0};
    for (int pid : loc_options.broker_pids) {
        Usage one = loc_usage(pid);
        total.rss_kb += one.rss_kb;
        total.cpu_s += one.cpu_s;
    }
    return total;
}

double loc_percentile(std::vector<double> &values, double fraction)
{
    if (values.empty())
        return 0;
    size_t at = std::min(values.size() - 1, (size_t)(fraction * (double)(values.size() - 1) + 0.5));
    std::nth_element(values.begin(), values.begin() + (long)at, values.end());
    return values[at];
}

// ---- The run ----

void loc_setup(std::vector<Game> &games)
{
    for (int g = 0; g < (int)games.size(); g++) {
        Game &game = games[g];
        game.index = g;
        game.diverged = false;
        game.moved_after_kill = 0;
        for (int side = 0; side < 2; side++) {
            Seat &seat = game.seat[side];
            seat.game = &game;
            seat.side = side;
            loc_new_board(seat);
            seat.sequence = 0;
            seat.friend_moves = 0;
            seat.move_at = 0;
            seat.published_at = 0;
            seat.own_topic =
                "mancala/" + loc_run + "/" + std::to_string(g) + "/" + std::to_string(side);
            seat.friend_topic =
                "mancala/" + loc_run + "/" + std::to_string(g) + "/" + std::to_string(1 - side);
            std::string id = loc_run + "-" + std::to_string(g) + "-" + std::to_string(side);
            seat.mosq = mosquitto_new(id.c_str(), true, &seat);
            mosquitto_int_option(seat.mosq, MOSQ_OPT_TCP_NODELAY, 1);
            mosquitto_int_option(seat.mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
            mosquitto_connect_callback_set(seat.mosq, loc_on_connect);
            mosquitto_subscribe_callback_set(seat.mosq, loc_on_subscribe);
            mosquitto_disconnect_callback_set(seat.mosq, loc_on_disconnect);
            mosquitto_message_callback_set(seat.mosq, loc_on_message);
            // The two sides of a game start on different nodes of a cluster.
            seat.address = (g * 2 + side) % (int)loc_addresses.size();
            seat.pause_ms = FIRST_PAUSE_MS;
            seat.connected = seat.connecting = false;
            seat.retry_at = 0;
        }
    }
}

// One turn of the loop: every connection's socket read and written, every game stepped.
void loc_turn(std::vector<Game> &games, std::vector<pollfd> &fds, std::vector<Seat *> &owners)
{
    long long now = loc_now_ms();
    fds.clear();
    owners.clear();
    for (Game &game : games)
        for (Seat &seat : game.seat) {
            if (!seat.connected && !seat.connecting) {
                if (now >= seat.retry_at)
                    loc_connect(seat);
                continue;
            }
            if (seat.connecting && now > seat.connect_deadline) {
                loc_fail(seat);
                continue;
            }
            int fd = mosquitto_socket(seat.mosq);
            if (fd < 0)
                continue;
            short events = POLLIN;
            if (mosquitto_want_write(seat.mosq))
                events |= POLLOUT;
            fds.push_back({fd, events, 0});
            owners.push_back(&seat);
        }
    poll(fds.data(), fds.size(), 2);
    for (size_t k = 0; k < fds.size(); k++) {
        Seat &seat = *owners[k];
        if (fds[k].revents & (POLLIN | POLLHUP | POLLERR))
            if (mosquitto_loop_read(seat.mosq, 1) != MOSQ_ERR_SUCCESS &&
                (seat.connected || seat.connecting))
                loc_fail(seat);
        if ((seat.connected || seat.connecting) && mosquitto_want_write(seat.mosq))
            mosquitto_loop_write(seat.mosq, 1);
    }
    now = loc_now_ms();
    for (Game &game : games)
        for (Seat &seat : game.seat) {
            loc_step(seat, now);
            if ((seat.connected || seat.connecting) && mosquitto_want_write(seat.mosq))
                mosquitto_loop_write(seat.mosq, 1);
        }
}

// Keepalive pings and the library's own timers, every connection.
void loc_misc(std::vector<Game> &games)
{
    for (Game &game : games)
        for (Seat &seat : game.seat)
            if (seat.connected || seat.connecting)
                if (mosquitto_loop_misc(seat.mosq) != MOSQ_ERR_SUCCESS)
                    loc_fail(seat);
}

// SIGKILLs the broker node asked for, noting the games in flight.
void loc_kill(std::vector<Game> &games)
{
    kill(loc_options.kill_pid, SIGKILL);
    loc_tally.killed_at = loc_now_exact_ms();
    int in_flight = (int)std::count_if(games.begin(), games.end(), [](const Game &game) {
        return !(game.seat[0].over && game.seat[1].over);
    });
    printf("killed broker process %d with %d games in flight\n", loc_options.kill_pid, in_flight);
}

// After a kill: the games in flight then, and how long until the last of them took a move (s).
double loc_report_kill(const std::vector<Game> &games)
{
    int in_flight = 0, moving = 0;
    double latest = loc_tally.killed_at;
    for (const Game &game : games) {
        if (game.moved_after_kill == 0 && loc_done(game))
            continue; // over before the kill
        in_flight++;
        if (game.moved_after_kill > 0) {
            moving++;
            latest = std::max(latest, game.moved_after_kill);
        }
    }
    printf("after the kill: %d of %d games in flight moving again, the last after %.2f s\n", moving,
           in_flight, (latest - loc_tally.killed_at) / 1000.0);
    return moving == in_flight ? (latest - loc_tally.killed_at) / 1000.0 : -1;
}

bool loc_read_options(int argc, char **argv)
{
    for (int k = 1; k < argc; k++) {
        std::string arg = argv[k];
        const char *value = k + 1 < argc ? argv[k + 1] : nullptr;
        if (!value)
            return false;
        if (arg == "--games")
            loc_options.games = atoi(value);
        else if (arg == "--moves")
            loc_options.moves = std::min(atoi(value), MAX_MOVES);
        else if (arg == "--pace-ms")
            loc_options.pace_ms = atoi(value);
        else if (arg == "--time-limit")
            loc_options.time_limit_s = atoi(value);
        else if (arg == "--servers")
            loc_options.servers = value;
        else if (arg == "--broker-pid")
            loc_options.broker_pids.push_back(atoi(value));
        else if (arg == "--seed")
            loc_options.seed = (unsigned)atoi(value);
        else if (arg == "--subscribe-qos")
            loc_options.subscribe_qos = atoi(value) == 0 ? 0 : 1;
        else if (arg == "--kill-pid")
            loc_options.kill_pid = atoi(value);
        else if (arg == "--kill-after-ms")
            loc_options.kill_after_ms = atoi(value);
        else
            return false;
        k++;
    }
    return loc_options.games > 0 && loc_options.moves > 0 && loc_options.time_limit_s > 0 &&
           loc_read_servers(loc_options.servers);
}

} // namespace

int main(int argc, char **argv)
{
    if (!loc_read_options(argc, argv)) {
        fprintf(stderr, "usage: online_load [--games N] [--moves M] [--pace-ms MS] "
                        "[--time-limit S] [--servers mqtt://127.0.0.1:P,...] "
                        "[--broker-pid PID]... [--seed S]\n");
        return 2;
    }
    loc_random.seed(loc_options.seed);
    loc_run = "load" + std::to_string(getpid()) + "x" + std::to_string(loc_now_ms() % 100000);
    mosquitto_lib_init();
    std::vector<Game> games(loc_options.games);
    Usage idle = loc_brokers_usage();
    loc_setup(games);

    std::vector<pollfd> fds;
    std::vector<Seat *> owners;
    long long start = loc_now_ms(), deadline = start + loc_options.time_limit_s * 1000LL;
    long long misc_at = start, all_connected_at = 0, done_at = 0;
    long rss_peak = idle.rss_kb;
    Usage connected = idle;
    int done = 0;
    while (loc_now_ms() < deadline) {
        loc_turn(games, fds, owners);
        long long now = loc_now_ms();
        if (now >= misc_at) {
            loc_misc(games);
            misc_at = now + 500;
            rss_peak = std::max(rss_peak, loc_brokers_usage().rss_kb);
        }
        if (!all_connected_at) {
            bool all = std::all_of(games.begin(), games.end(), [](const Game &game) {
                return game.seat[0].connected && game.seat[1].connected;
            });
            if (all) {
                all_connected_at = now;
                connected = loc_brokers_usage();
                loc_playing = true;
            }
        }
        if (loc_options.kill_pid > 0 && loc_tally.killed_at == 0 && all_connected_at &&
            now >= all_connected_at + loc_options.kill_after_ms)
            loc_kill(games);
        done = (int)std::count_if(games.begin(), games.end(), loc_done);
        if (done == (int)games.size()) {
            done_at = now;
            break;
        }
    }
    long long end = done_at ? done_at : loc_now_ms();
    Usage last = loc_brokers_usage();
    rss_peak = std::max(rss_peak, last.rss_kb);

    int diverged = 0;
    for (Game &game : games) {
        const Seat &a = game.seat[0], &b = game.seat[1];
        if (game.diverged || (loc_done(game) && (memcmp(a.move, b.move, a.moves) != 0 ||
                                                 memcmp(&a.board, &b.board, sizeof a.board) != 0)))
            diverged++;
        for (const Seat &seat : game.seat)
            mosquitto_destroy(seat.mosq);
    }
    mosquitto_lib_cleanup();
    int failed = (int)games.size() - done;

    long long play_from = all_connected_at ? all_connected_at : start;
    double play_s = (double)(end - play_from) / 1000.0;
    double moves_per_s = play_s > 0 ? (double)loc_tally.moves_taken / play_s : 0;
    std::vector<double> &lat = loc_tally.latency_ms;
    double median = loc_percentile(lat, 0.5), p99 = loc_percentile(lat, 0.99);
    double max = lat.empty() ? 0 : *std::max_element(lat.begin(), lat.end());
    printf("games %d, moves each %d, pace %d ms, servers %s\n", loc_options.games,
           loc_options.moves, loc_options.pace_ms, loc_options.servers.c_str());
    printf("connected in %.2f s; played in %.2f s: %lld moves, %.0f moves/s\n",
           (double)(play_from - start) / 1000.0, play_s, loc_tally.moves_taken, moves_per_s);
    printf("latency publish to friend's acceptance: median %.1f ms, p99 %.1f ms, max %.1f ms\n",
           median, p99, max);
    printf("reconnects %d, refused subscriptions %d\n", loc_tally.reconnects, loc_tally.refusals);
    printf("moves lost %lld (played %lld, taken by the friend %lld)\n",
           loc_tally.moves_played - loc_tally.moves_taken, loc_tally.moves_played,
           loc_tally.moves_taken);
    double recovered_s = loc_tally.killed_at > 0 ? loc_report_kill(games) : 0;
    if (!loc_options.broker_pids.empty()) {
        double cpu = last.cpu_s - connected.cpu_s;
        printf("broker: memory %ld KB idle, %ld KB peak (%.1f KB a game); CPU %.2f s over the "
               "play (%.0f%% of a core)\n",
               idle.rss_kb, rss_peak, (double)(rss_peak - idle.rss_kb) / (double)loc_options.games,
               cpu, play_s > 0 ? 100.0 * cpu / play_s : 0);
    }
    printf("failed %d, diverged %d\n", failed, diverged);
    printf("result games=%d moves=%lld moves_per_s=%.1f median_ms=%.2f p99_ms=%.2f max_ms=%.2f "
           "rss_idle_kb=%ld rss_peak_kb=%ld broker_cpu_s=%.2f play_s=%.2f failed=%d diverged=%d "
           "lost=%lld recovered_s=%.2f\n",
           loc_options.games, loc_tally.moves_taken, moves_per_s, median, p99, max, idle.rss_kb,
           rss_peak, last.cpu_s - connected.cpu_s, play_s, failed, diverged,
           loc_tally.moves_played - loc_tally.moves_taken, recovered_s);
    return failed == 0 && diverged == 0 ? 0 : 1;
}
