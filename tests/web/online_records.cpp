// The online records of one machine's cryptography, for checking the page's against the desktop's:
// built for the page (Web Crypto) and for the desktop (OpenSSL) from this one file.
//   online_records vectors FILE     reproduces every value of the test vectors FILE: "ok NAME" or
//                                   "FAIL NAME: VALUE" a line; exit status 1 on any failure
//   online_records seal FILE        prints the vectors' seat-0 record sealed under a fresh nonce
//   online_records take FILE HEX    the vectors' seat-1 game takes the message (hex) as one that
//                                   came on seat 0's topic: prints "taken" or "refused"
#include "game_online.h"
#include "../hex_text.h"
#include "platform.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

namespace
{

constexpr const char *SERVERS = "mqtt://localhost:1883";
constexpr const char *HKDF_SALT = "mancala online 1";

// The test vectors, by name.
std::vector<std::pair<std::string, std::string>> loc_vectors;

// The value of the named vector, "" when the file has none.
std::string loc_vector(const char *name)
{
    for (const auto &[key, value] : loc_vectors) {
        if (key == name) {
            return value;
        }
    }
    return "";
}

// Reads the vectors file ("name: value" lines, # comments); false when it cannot be read.
bool loc_read_vectors(const char *path)
{
    FILE *file = fopen(path, "r");
    if (file == nullptr) {
        return false;
    }
    char line[8192];
    while (fgets(line, sizeof(line), file) != nullptr) {
        std::string text(line);
        size_t colon = text.find(": ");
        if (text[0] == '#' || colon == std::string::npos) {
            continue;
        }
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        loc_vectors.push_back({text.substr(0, colon), text.substr(colon + 2)});
    }
    fclose(file);
    return true;
}

// The bytes of a hex text (pairs of hex digits; anything else ends it).
std::vector<uint8_t> loc_bytes(const std::string &hex)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        unsigned int byte;
        if (sscanf(hex.c_str() + i, "%2x", &byte) != 1) {
            break;
        }
        out.push_back((uint8_t)byte);
    }
    return out;
}

// The vectors' record text with its line feeds back.
std::string loc_record_text(void)
{
    std::string shown = loc_vector("record_text");
    std::string text;
    for (size_t i = 0; i < shown.size(); i++) {
        if (shown[i] == '\\' && i + 1 < shown.size() && shown[i + 1] == 'n') {
            text += '\n';
            i++;
        } else {
            text += shown[i];
        }
    }
    return text;
}

// A seat's game of the vectors' match brought back as from the kept game: seat 0 holds the
// vectors' record; seat 1 has seen the same moves and heard sequence 5.
bool loc_seat_game(int seat, OnlineGame *game)
{
    std::string own = loc_record_text();
    std::string secret = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
    std::string other = loc_vector("seat_1_public");
    if (seat == 1) {
        secret = "202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f";
        other = loc_vector("seat_0_public");
        own.replace(own.find("seat=0"), 6, "seat=1");
        own.replace(own.find("sequence=6"), 10, "sequence=5");
        own.replace(own.find(loc_vector("seat_0_public")), 64, loc_vector("seat_1_public"));
    }
    std::string text = "online state=3 code=" + loc_vector("code") + "\nonline servers=" + SERVERS +
                       "\nonline secret=" + loc_vector("code_key") + " private=" + secret +
                       "\nonline friend=" + other + " pin=none\n" + own;
    *game = OnlineGame{};
    return online_keep_read(game, text.c_str(), text.size()) == (int)text.size();
}

// Says whether a computed value is the vector's; 1 when not.
int loc_compare(const char *name, const std::string &value)
{
    bool same = value == loc_vector(name) && !value.empty();
    printf("%s %s%s%s\n", same ? "ok" : "FAIL", name, same ? "" : ": ", same ? "" : value.c_str());
    return same ? 0 : 1;
}

// Reproduces every vector; the number of failures.
int loc_check_vectors(void)
{
    int failures = 0;
    std::string code = loc_vector("code");
    uint8_t code_key[32] = {};
    const char *code_salt = "mancala online 1 code";
    platform_pbkdf2_sha256(code.c_str(), code.size(), code_salt, strlen(code_salt), ONLINE_ROUNDS,
                           code_key, sizeof(code_key));
    failures += loc_compare("code_key", hex_text(code_key, 32));
    OnlineGame game;
    if (!loc_seat_game(0, &game)) {
        printf("FAIL the seat-0 game does not come back from its kept text\n");
        return failures + 1;
    }
    failures += loc_compare("seal_key", hex_text(game.seal_key, 32));
    failures += loc_compare("topic_seat_0", game.topic[0]);
    failures += loc_compare("topic_seat_1", game.topic[1]);
    failures += loc_compare("client_prefix", game.client_prefix);
    failures += loc_compare("game_id_rematch_0", hex_text(game.game_id, 8));
    const char *info = "mancala online 1 game 1";
    uint8_t next_id[8] = {};
    platform_hkdf_sha256(game.code_key, 32, HKDF_SALT, strlen(HKDF_SALT), info, strlen(info),
                         next_id, sizeof(next_id));
    failures += loc_compare("game_id_rematch_1", hex_text(next_id, 8));
    char fingerprint[ONLINE_FINGERPRINT_CHARS + 1], check[ONLINE_CHECK_CHARS + 1], link[256];
    online_fingerprint(game.seat_public[0], fingerprint);
    online_check(&game, check);
    online_link(&game, SERVERS, link, sizeof(link));
    failures += loc_compare("seat_0_fingerprint", fingerprint);
    failures += loc_compare("check", check);
    failures += loc_compare("link", link);
    char text[ONLINE_KEEP_MAX];
    size_t text_size = online_record_text(&game, text, sizeof(text));
    std::string shown;
    for (size_t i = 0; i < text_size; i++) {
        shown += text[i] == '\n' ? std::string("\\n") : std::string(1, text[i]);
    }
    failures += loc_compare("record_text", shown);
    uint8_t signature[64] = {};
    platform_ed25519_sign(game.seat_private, text, text_size, signature);
    failures += loc_compare("signature", hex_text(signature, 64));
    std::vector<uint8_t> nonce = loc_bytes(loc_vector("nonce"));
    uint8_t sealed[ONLINE_MESSAGE_MAX];
    size_t sealed_size = online_seal_record(&game, nonce.data(), sealed, sizeof(sealed));
    failures += loc_compare("sealed_message", hex_text(sealed, sealed_size));
    return failures;
}

// Prints the seat-0 record sealed under a fresh nonce; 0, or 1 when it could not be made.
int loc_seal(void)
{
    OnlineGame game;
    uint8_t nonce[12];
    uint8_t sealed[ONLINE_MESSAGE_MAX];
    if (!loc_seat_game(0, &game) || platform_random(nonce, sizeof(nonce)) != 0) {
        return 1;
    }
    size_t size = online_seal_record(&game, nonce, sealed, sizeof(sealed));
    printf("%s\n", hex_text(sealed, size).c_str());
    return size > 0 ? 0 : 1;
}

// The seat-1 game takes the message as one that came on seat 0's topic; says whether it did.
int loc_take(const char *hex)
{
    OnlineGame game;
    if (!loc_seat_game(1, &game)) {
        printf("the seat-1 game does not come back from its kept text\n");
        return 1;
    }
    std::vector<uint8_t> message = loc_bytes(hex);
    int taken = online_take_message(&game, game.topic[0], message.data(), message.size());
    printf("%s\n", taken == 0 ? "taken" : "refused");
    return 0;
}

// Runs the command of the arguments; the exit status.
int loc_run(int argc, char **argv)
{
    if (argc >= 3 && strcmp(argv[1], "vectors") == 0) {
        if (!loc_read_vectors(argv[2])) {
            printf("FAIL the vectors file %s cannot be read\n", argv[2]);
            return 1;
        }
        return loc_check_vectors() == 0 ? 0 : 1;
    }
    if (argc >= 3 && (strcmp(argv[1], "seal") == 0 || strcmp(argv[1], "take") == 0)) {
        if (!loc_read_vectors(argv[2])) {
            printf("FAIL the vectors file %s cannot be read\n", argv[2]);
            return 1;
        }
        return strcmp(argv[1], "seal") == 0 ? loc_seal() : loc_take(argc >= 4 ? argv[3] : "");
    }
    fprintf(stderr, "usage: online_records vectors|seal|take VECTORS_FILE [HEX]\n");
    return 2;
}

} // namespace

// Ends with a line of its own, "end STATUS": the page that runs it sees no exit.
int main(int argc, char **argv)
{
    int status = loc_run(argc, argv);
    printf("end %d\n", status);
    return status;
}
