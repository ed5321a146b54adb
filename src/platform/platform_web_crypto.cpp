// The cryptography of online play in the browser: the page's own Web Crypto (crypto.subtle, and
// crypto.getRandomValues for random bytes), which gives the same bytes as the desktop's OpenSSL.
// crypto.subtle exists only on a secure page (https://, or http:// on 127.0.0.1 or localhost);
// elsewhere every function here fails and online play is refused. Its answers come as promises: the
// game waits for each one as it waits in its pauses, the browser having its turn meanwhile.
#include "platform.h"
#include "platform_web_net.h"

#include <emscripten.h>
#include <stdio.h>

namespace
{

// clang-format off
// 1 when the page has Web Crypto's subtle functions (a secure page), else 0.
EM_JS(int, loc_subtle_present, (), {
    return typeof crypto !== "undefined" && crypto.subtle ? 1 : 0;
});

// Fills size bytes at out from the browser's secure random source; 0, or -1 without one.
EM_JS(int, loc_random, (void *out, size_t size), {
    if (typeof crypto === "undefined" || !crypto.getRandomValues) return -1;
    out >>>= 0;
    size >>>= 0;
    for (var done = 0; done < size; done += 65536) {
        var part = Math.min(65536, size - done);
        crypto.getRandomValues(HEAPU8.subarray(out + done, out + done + part));
    }
    return 0;
});

// SHA-256 of size bytes at data into out (32 bytes); 0, or -1.
EM_ASYNC_JS(int, loc_sha256, (const void *data, size_t size, void *out), {
    try {
        var bytes = HEAPU8.slice(data >>> 0, (data >>> 0) + (size >>> 0));
        var hash = await crypto.subtle.digest("SHA-256", bytes);
        HEAPU8.set(new Uint8Array(hash), out >>> 0);
        return 0;
    } catch (error) {
        return -1;
    }
});

// PBKDF2-HMAC-SHA-256 or HKDF-SHA-256 (with info) of the key bytes with the salt, out_size bytes at
// out; 0, or -1.
EM_ASYNC_JS(int, loc_derive, (int hkdf, const void *key, size_t key_size, const void *salt,
                              size_t salt_size, const void *info, size_t info_size,
                              unsigned int rounds, void *out, size_t out_size), {
    try {
        var bytes = function (at, size) { return HEAPU8.slice(at >>> 0, (at >>> 0) + (size >>> 0)); };
        var name = hkdf ? "HKDF" : "PBKDF2";
        var how = { name: name, hash: "SHA-256", salt: bytes(salt, salt_size) };
        if (hkdf) how.info = bytes(info, info_size);
        else how.iterations = rounds >>> 0;
        var secret = await crypto.subtle.importKey("raw", bytes(key, key_size), name, false,
                                                   ["deriveBits"]);
        var result = await crypto.subtle.deriveBits(how, secret, (out_size >>> 0) * 8);
        HEAPU8.set(new Uint8Array(result), out >>> 0);
        return 0;
    } catch (error) {
        return -1;
    }
});

// AES-256-GCM with a 16-byte tag: seals size bytes at data into out (the bytes, then the tag), or
// opens them (the bytes and the tag at data, size of them in all) into out; 0, or -1 when the tag
// does not match.
EM_ASYNC_JS(int, loc_gcm, (int seal, const void *key, const void *nonce, const void *aad,
                           size_t aad_size, const void *data, size_t size, void *out), {
    try {
        var bytes = function (at, size) { return HEAPU8.slice(at >>> 0, (at >>> 0) + (size >>> 0)); };
        var how = { name: "AES-GCM", iv: bytes(nonce, 12), additionalData: bytes(aad, aad_size),
                    tagLength: 128 };
        var secret = await crypto.subtle.importKey("raw", bytes(key, 32), "AES-GCM", false,
                                                   [seal ? "encrypt" : "decrypt"]);
        var result = seal ? await crypto.subtle.encrypt(how, secret, bytes(data, size))
                          : await crypto.subtle.decrypt(how, secret, bytes(data, size));
        HEAPU8.set(new Uint8Array(result), out >>> 0);
        return 0;
    } catch (error) {
        return -1;
    }
});

// Ed25519 from a private key's 32-byte seed (as PKCS #8, whose fixed head comes before the seed):
// its public key into public_key when that is not null, and the signature of size bytes at message
// into signature when that is not null; 0, or -1.
EM_ASYNC_JS(int, loc_ed25519_private, (const void *seed, void *public_key, const void *message,
                                       size_t size, void *signature), {
    try {
        var head = [0x30, 0x2e, 0x02, 0x01, 0x00, 0x30, 0x05, 0x06, 0x03, 0x2b, 0x65, 0x70, 0x04,
                    0x22, 0x04, 0x20];
        var pkcs8 = new Uint8Array(48);
        pkcs8.set(head);
        pkcs8.set(HEAPU8.subarray(seed >>> 0, (seed >>> 0) + 32), 16);
        var text = signature ? HEAPU8.slice(message >>> 0, (message >>> 0) + (size >>> 0)) : null;
        var secret = await crypto.subtle.importKey("pkcs8", pkcs8, "Ed25519", true, ["sign"]);
        if (public_key) {
            var jwk = await crypto.subtle.exportKey("jwk", secret);
            var x = atob(jwk.x.replace(/-/g, "+").replace(/_/g, "/"));
            if (x.length !== 32) return -1;
            for (var i = 0; i < 32; i++) HEAPU8[(public_key >>> 0) + i] = x.charCodeAt(i);
        }
        if (signature) {
            var result = await crypto.subtle.sign("Ed25519", secret, text);
            HEAPU8.set(new Uint8Array(result), signature >>> 0);
        }
        return 0;
    } catch (error) {
        return -1;
    }
});

// Ed25519: 0 when the signature of size bytes at message is valid under the public key, else -1.
EM_ASYNC_JS(int, loc_ed25519_verify, (const void *public_key, const void *message, size_t size,
                                      const void *signature), {
    try {
        var bytes = function (at, size) { return HEAPU8.slice(at >>> 0, (at >>> 0) + (size >>> 0)); };
        var key = await crypto.subtle.importKey("raw", bytes(public_key, 32), "Ed25519", false,
                                                ["verify"]);
        var valid = await crypto.subtle.verify("Ed25519", key, bytes(signature, 64),
                                               bytes(message, size));
        return valid ? 0 : -1;
    } catch (error) {
        return -1;
    }
});
// clang-format on

} // namespace

// Web Crypto is there on a secure page only.
int platform_crypto_ready(char *why, size_t why_size)
{
    if (loc_subtle_present()) {
        return 0;
    }
    snprintf(why, why_size, "%s", WEB_NET_NOT_SECURE);
    return -1;
}

int platform_random(void *out, size_t size)
{
    return loc_random(out, size);
}

int platform_sha256(const void *data, size_t size, unsigned char out[32])
{
    return loc_subtle_present() ? loc_sha256(data, size, out) : -1;
}

int platform_pbkdf2_sha256(const void *password, size_t password_size, const void *salt,
                           size_t salt_size, unsigned int rounds, void *out, size_t out_size)
{
    if (!loc_subtle_present() || rounds == 0) {
        return -1;
    }
    return loc_derive(0, password, password_size, salt, salt_size, nullptr, 0, rounds, out,
                      out_size);
}

int platform_hkdf_sha256(const void *key, size_t key_size, const void *salt, size_t salt_size,
                         const void *info, size_t info_size, void *out, size_t out_size)
{
    if (!loc_subtle_present()) {
        return -1;
    }
    return loc_derive(1, key, key_size, salt, salt_size, info, info_size, 0, out, out_size);
}

int platform_aes256gcm_seal(const unsigned char key[32], const unsigned char nonce[12],
                            const void *aad, size_t aad_size, const void *plain, size_t size,
                            void *out)
{
    return loc_subtle_present() ? loc_gcm(1, key, nonce, aad, aad_size, plain, size, out) : -1;
}

int platform_aes256gcm_open(const unsigned char key[32], const unsigned char nonce[12],
                            const void *aad, size_t aad_size, const void *sealed,
                            size_t sealed_size, void *out)
{
    if (!loc_subtle_present() || sealed_size < 16) {
        return -1;
    }
    return loc_gcm(0, key, nonce, aad, aad_size, sealed, sealed_size, out);
}

int platform_ed25519_keypair(unsigned char public_key[32], unsigned char private_key[32])
{
    unsigned char seed[32];
    if (!loc_subtle_present() || platform_random(seed, sizeof(seed)) != 0 ||
        loc_ed25519_private(seed, public_key, nullptr, 0, nullptr) != 0) {
        return -1;
    }
    for (size_t i = 0; i < sizeof(seed); i++) {
        private_key[i] = seed[i];
    }
    return 0;
}

int platform_ed25519_sign(const unsigned char private_key[32], const void *message, size_t size,
                          unsigned char signature[64])
{
    if (!loc_subtle_present()) {
        return -1;
    }
    return loc_ed25519_private(private_key, nullptr, message, size, signature);
}

int platform_ed25519_verify(const unsigned char public_key[32], const void *message, size_t size,
                            const unsigned char signature[64])
{
    return loc_subtle_present() ? loc_ed25519_verify(public_key, message, size, signature) : -1;
}
