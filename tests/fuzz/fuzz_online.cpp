// The online record's reader on any bytes: as the kept game's online lines, as a record's text
// signed and sealed by the friend, and as a message off the network. A refused input leaves the
// game as it was; a kept text taken is written back as the very same bytes; a friend's record
// taken holds only moves by the rules.
#include "game_online.h"
#include "../hex_text.h"
#include "platform.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace
{

OnlineGame loc_game;        // a game of seat 0 that plays, with the friend's key pinned
uint8_t loc_friend_key[32]; // the friend's private key
char loc_text[ONLINE_KEEP_MAX];

// Stops the run with what went wrong.
[[noreturn]] void loc_fail(const char *what)
{
    fprintf(stderr, "%s\n", what);
    abort();
}

// The friend's record text signed and sealed on the friend's topic, into message.
size_t loc_seal(const uint8_t *text, size_t size, uint8_t *message)
{
    static uint8_t plain[ONLINE_MESSAGE_MAX];
    if (size + 64 + 29 > ONLINE_MESSAGE_MAX) {
        return 0;
    }
    platform_ed25519_sign(loc_friend_key, text, size, plain);
    memcpy(plain + 64, text, size);
    uint8_t aad[64] = {1};
    size_t topic = strlen(loc_game.topic[1]);
    memcpy(aad + 1, loc_game.topic[1], topic);
    message[0] = 1;
    memset(message + 1, 0, 12);
    platform_aes256gcm_seal(loc_game.seal_key, message + 1, aad, topic + 1, plain, size + 64,
                            message + 13);
    return size + 64 + 29;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    uint8_t own_public[32], own_private[32], friend_public[32];
    platform_ed25519_keypair(own_public, own_private);
    platform_ed25519_keypair(friend_public, loc_friend_key);
    uint8_t secret[32] = {1, 2, 3};
    // The game id of the first game, derived from the code's key as the protocol says.
    uint8_t game_id[8];
    const char salt[] = "mancala online 1", info[] = "mancala online 1 game 0";
    platform_hkdf_sha256(secret, 32, salt, strlen(salt), info, strlen(info), game_id, 8);
    std::string text = "online state=3 code=ABCDEFGH\nonline servers=mqtt://localhost:1883\n"
                       "online secret=" +
                       hex_text(secret, 32) + " private=" + hex_text(own_private, 32) +
                       "\nonline friend=" + hex_text(friend_public, 32) +
                       " pin=none\nmancala online 1\ngame id=" + hex_text(game_id, 8) +
                       " rematch=0 seat=0 rules=0 stones=4\nsent sequence=1 heard=0\n"
                       "seat key=" +
                       hex_text(own_public, 32) + "\nmoves=2\nend\n";
    online_keep_read(&loc_game, text.data(), text.size());
    if (loc_game.state != ONLINE_PLAYING) {
        loc_fail("the fuzz game did not come together");
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    static OnlineGame game;
    static uint8_t message[ONLINE_MESSAGE_MAX];
    game = loc_game;
    const uint8_t *rest = data + 1;
    size_t rest_size = size - 1;
    int how = data[0] % 3;
    int result;
    if (how == 0) {
        result = online_keep_read(&game, (const char *)rest, rest_size);
        if (result >= 0) {
            size_t length = online_keep_text(&game, loc_text, sizeof(loc_text));
            if (length != (size_t)result || memcmp(loc_text, rest, length) != 0) {
                loc_fail("a kept text taken is not written back as it was read");
            }
        }
    } else {
        size_t message_size = rest_size;
        const uint8_t *bytes = rest;
        if (how == 1) {
            message_size = loc_seal(rest, rest_size, message);
            bytes = message;
        }
        result = online_take_message(&game, game.topic[1], bytes, message_size);
        if (result == 0) {
            // Whatever the record holds, only moves by the rules come out of it, and it is newer.
            int move = online_friend_move(&game);
            if (game.friend_sequence <= loc_game.friend_sequence ||
                (move != ONLINE_NO_MOVE && move != ONLINE_RESIGN && (move < 0 || move > 5))) {
                loc_fail("a record taken that should not be");
            }
        }
    }
    if (result < 0 && memcmp(&game, &loc_game, sizeof(game)) != 0) {
        loc_fail("a refused input changed the game");
    }
    return 0;
}
