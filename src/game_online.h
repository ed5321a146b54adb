// Online play with a friend through a message broker: invitation codes, the sealed and signed
// records both games publish, and the friend's moves taken into the game by the rules.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int ONLINE_CODE_LENGTH = 8; // characters of an invitation code, shown as ABCD-EFGH
// The code's alphabet: no look-alike characters (no 0, O, 1, I).
constexpr const char ONLINE_CODE_ALPHABET[] = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";
constexpr int ONLINE_MAX_MOVES = 1024;       // moves (and a resignation) an online game can hold
constexpr int ONLINE_SERVERS_MAX = 512;      // characters of the list of broker addresses
constexpr int ONLINE_FINGERPRINT_CHARS = 16; // characters of a seat key's fingerprint in a link

// Where an online game stands.
enum {
    ONLINE_OFF = 0,     // no online game
    ONLINE_WAITING = 1, // invited: waiting for the friend to join
    ONLINE_JOINING = 2, // joined with a code: waiting for the inviter's record
    ONLINE_PLAYING = 3, // both seats taken: the game goes on (also once it is over)
};

// What game_online_friend_move finds in the friend's record.
enum { ONLINE_NO_MOVE = -1, ONLINE_RESIGN = -2 };

// One online game as one machine holds it: the code's secrets, this seat's key, the friend's key
// once seen, the game's rules and every move of both sides, and what was published and seen. A
// plain record, kept whole with the kept game; two of them play each other in the tests.
typedef struct OnlineGame {
    int32_t state;                     // ONLINE_*
    char code[ONLINE_CODE_LENGTH + 1]; // the invitation code, 8 characters of the alphabet
    char servers[ONLINE_SERVERS_MAX];  // the broker addresses, comma-separated
    int32_t seat;                      // 0 the inviter, 1 the friend who joined
    uint8_t game_id[8];                // new for every rematch
    int32_t rematch;                   // 0 for the first game, +1 for each rematch
    int32_t rules;                     // as MANCALA.game_rules, from the inviter
    int32_t stones;                    // as MANCALA.init_stones, from the inviter
    int32_t moves;                     // moves played, both sides, oldest first
    int8_t move[ONLINE_MAX_MOVES];     // each move's screen column 0..5, or ONLINE_RESIGN
    uint8_t seat_private[32];          // this seat's Ed25519 key (its seed)
    uint8_t seat_public[2][32];        // both seats' public keys, by seat
    int32_t seat_known[2];             // 1 once that seat's key is pinned
    uint8_t pinned_fingerprint[ONLINE_FINGERPRINT_CHARS + 1]; // the link's k, "" without one
    uint8_t seal_key[32];     // derived from the code: seals and opens the records
    char topic[2][80];        // each seat's record topic, derived from the code
    char client_prefix[24];   // the MQTT client ids' prefix, derived from the code
    uint32_t sequence;        // number of this seat's last published record
    uint32_t friend_sequence; // number of the newest record taken from the friend
    int32_t friend_moves;     // moves the friend's newest record holds
    int32_t friend_seen;      // how many of our moves the friend's newest record had
    int32_t friend_away;      // 1 while the friend's game is not connected
} OnlineGame;

// ---- Codes, links, keys ----

// A fresh code from the machine's random bytes into code (9 bytes: 8 characters and the end).
void online_new_code(char code[ONLINE_CODE_LENGTH + 1]);
// Reads a code typed or pasted ("abcd-efgh", "ABCDEFGH"; spaces and dashes ignored, any case) into
// code; 0 when it is 8 characters of the alphabet, else -1.
int online_read_code(const char *text, char code[ONLINE_CODE_LENGTH + 1]);
// The code shown to players, "ABCD-EFGH", into out (10 bytes).
void online_show_code(const char *code, char out[ONLINE_CODE_LENGTH + 2]);
// The invitation link "mancala://join/ABCD-EFGH?k=FINGERPRINT", with "&s=SERVERS" (escaped) when
// the servers are not the default; 0 when it fits into out.
int online_link(const OnlineGame *game, const char *default_servers, char *out, size_t size);
// Reads a link ("mancala://join/..." or a page's "...#join=ABCD-EFGH&k=...&s=...") into its code,
// key fingerprint ("" when absent) and servers ("" when absent); 0 when read, -1 when not.
int online_read_link(const char *link, char code[ONLINE_CODE_LENGTH + 1],
                     char fingerprint[ONLINE_FINGERPRINT_CHARS + 1], char *servers,
                     size_t servers_size);
// The four characters both screens show once both seats are taken, from both seats' keys, into out
// (5 bytes); "" before.
void online_check(const OnlineGame *game, char out[5]);

// ---- One online game ----

// Starts the game as the inviter: a fresh code, seat key and game id, the rules and stones given,
// the code's secrets derived (the slow part), the connection opened and our record published.
// 0 when started; -1 when the machine has no network or the servers cannot be read (why says so).
int online_invite(OnlineGame *game, const char *servers, int rules, int stones, char *why,
                  size_t why_size);
// Starts the game as the friend who joins with the code; fingerprint pins the inviter's key ("" or
// null: the first key seen is pinned). 0 when started, -1 as for online_invite.
int online_join(OnlineGame *game, const char *servers, const char *code, const char *fingerprint,
                char *why, size_t why_size);
// Opens the connection again for a game brought back from the kept game (after a restart); 0 when
// started, -1 as for online_invite.
int online_resume(OnlineGame *game, char *why, size_t why_size);
// Closes the connection; the game's record stays as it is. Leaving online play.
void online_close(OnlineGame *game);
// Takes every message that arrived: the friend's valid records (sealed with the code's key, signed
// by the key pinned for that seat, of this game, newer than the last one) are noted; anything else
// is dropped unchanged. Publishes our record again while the friend's shows that ours lags behind.
// Never blocks. 1 when something changed for the screens (a record, the friend away or back, the
// connection), else 0. The loops, when the network wakes them.
int online_poll(OnlineGame *game);
// The friend's next move that extends the game as it stands by the rules, the friend being to
// move: its screen column 0..5 or ONLINE_RESIGN; ONLINE_NO_MOVE when there is none. The loop plays
// it on the board and then calls online_played.
int online_friend_move(const OnlineGame *game);
// A move (column 0..5) or resignation (ONLINE_RESIGN) played on the board, ours or the friend's:
// added to the game. The caller keeps the game (writes the kept file) and then, for our own,
// calls online_publish.
void online_played(OnlineGame *game, int move);
// Publishes our record as it stands (a new sequence number), retained.
void online_publish(OnlineGame *game);
// Starts a rematch of a finished game: a new game id, sides swapped, no moves; the friend's game
// follows when it next sees our record. 0 when started, -1 while the game is not over.
int online_rematch(OnlineGame *game);
// The side (0 South, 1 North) this machine plays in the current game of the match.
int online_local_side(const OnlineGame *game);
// The status line for the online screen: connecting (with the address), waiting for the friend,
// playing, the friend away, the server unreachable and why.
void online_status(const OnlineGame *game, char *out, size_t size);

// ---- The record on the wire and in the kept game ----

// Our record as plain text (before sealing) into out; its length, or 0 when it does not fit.
size_t online_record_text(const OnlineGame *game, char *out, size_t size);
// The sealed, signed message of our record into out; its length, 0 when it does not fit.
size_t online_seal_record(OnlineGame *game, uint8_t *out, size_t size);
// Checks and opens a message that arrived on the friend's topic: 0 and the friend's record taken
// when it is valid (see online_poll), -1 with the game unchanged when not.
int online_take_message(OnlineGame *game, const char *topic, const uint8_t *message, size_t size);
// The online game's lines of the kept game into out, and reading them back; the kept game.
size_t online_keep_text(const OnlineGame *game, char *out, size_t size);
int online_keep_read(OnlineGame *game, const char *text, size_t size);
