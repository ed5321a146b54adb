// The cryptography of online play from OpenSSL's libcrypto: hashing, key derivation, sealing and
// signing. The desktop and the test machine share it; each has its own random source.
#include "platform.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <limits.h>

namespace
{

constexpr int TAG_SIZE = 16;
constexpr int NONCE_SIZE = 12;

// True when a size fits the int that OpenSSL's calls take.
bool loc_fits(size_t size)
{
    return size <= (size_t)INT_MAX;
}

// Runs AES-256-GCM one way over the bytes, binding aad; true when every step succeeded. Sealing
// writes the tag after the bytes; opening checks the tag found there.
bool loc_gcm(bool seal, const unsigned char key[32], const unsigned char nonce[12], const void *aad,
             size_t aad_size, const void *in, size_t size, void *out, const unsigned char *tag_in,
             unsigned char *tag_out)
{
    if (!loc_fits(aad_size) || !loc_fits(size)) {
        return false;
    }
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    int length = 0;
    bool ok = context != nullptr &&
              EVP_CipherInit_ex(context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr,
                                seal ? 1 : 0) == 1 &&
              EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_IVLEN, NONCE_SIZE, nullptr) == 1 &&
              EVP_CipherInit_ex(context, nullptr, nullptr, key, nonce, seal ? 1 : 0) == 1 &&
              (aad_size == 0 || EVP_CipherUpdate(context, nullptr, &length,
                                                 (const unsigned char *)aad, (int)aad_size) == 1) &&
              (size == 0 || EVP_CipherUpdate(context, (unsigned char *)out, &length,
                                             (const unsigned char *)in, (int)size) == 1) &&
              (seal ||
               EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, TAG_SIZE, (void *)tag_in) == 1) &&
              EVP_CipherFinal_ex(context, (unsigned char *)out + size, &length) == 1 &&
              (!seal || EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, TAG_SIZE, tag_out) == 1);
    EVP_CIPHER_CTX_free(context);
    return ok;
}

} // namespace

// libcrypto is linked in: the cryptography is always there.
int platform_crypto_ready(char *why, size_t why_size)
{
    (void)why;
    (void)why_size;
    return 0;
}

int platform_sha256(const void *data, size_t size, unsigned char out[32])
{
    return EVP_Digest(data, size, out, nullptr, EVP_sha256(), nullptr) == 1 ? 0 : -1;
}

int platform_pbkdf2_sha256(const void *password, size_t password_size, const void *salt,
                           size_t salt_size, unsigned int rounds, void *out, size_t out_size)
{
    if (!loc_fits(password_size) || !loc_fits(salt_size) || !loc_fits(out_size) ||
        rounds > (unsigned int)INT_MAX || rounds == 0) {
        return -1;
    }
    return PKCS5_PBKDF2_HMAC((const char *)password, (int)password_size,
                             (const unsigned char *)salt, (int)salt_size, (int)rounds, EVP_sha256(),
                             (int)out_size, (unsigned char *)out) == 1
               ? 0
               : -1;
}

int platform_hkdf_sha256(const void *key, size_t key_size, const void *salt, size_t salt_size,
                         const void *info, size_t info_size, void *out, size_t out_size)
{
    EVP_KDF *kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    EVP_KDF_CTX *context = kdf != nullptr ? EVP_KDF_CTX_new(kdf) : nullptr;
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, (void *)key, key_size),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, (void *)salt, salt_size),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, (void *)info, info_size),
        OSSL_PARAM_construct_end()};
    bool ok =
        context != nullptr && EVP_KDF_derive(context, (unsigned char *)out, out_size, params) == 1;
    EVP_KDF_CTX_free(context);
    EVP_KDF_free(kdf);
    return ok ? 0 : -1;
}

int platform_aes256gcm_seal(const unsigned char key[32], const unsigned char nonce[12],
                            const void *aad, size_t aad_size, const void *plain, size_t size,
                            void *out)
{
    unsigned char *tag = (unsigned char *)out + size;
    return loc_gcm(true, key, nonce, aad, aad_size, plain, size, out, nullptr, tag) ? 0 : -1;
}

int platform_aes256gcm_open(const unsigned char key[32], const unsigned char nonce[12],
                            const void *aad, size_t aad_size, const void *sealed,
                            size_t sealed_size, void *out)
{
    if (sealed_size < TAG_SIZE) {
        return -1;
    }
    size_t size = sealed_size - TAG_SIZE;
    const unsigned char *tag = (const unsigned char *)sealed + size;
    return loc_gcm(false, key, nonce, aad, aad_size, sealed, size, out, tag, nullptr) ? 0 : -1;
}

int platform_ed25519_keypair(unsigned char public_key[32], unsigned char private_key[32])
{
    unsigned char seed[32];
    if (platform_random(seed, sizeof(seed)) != 0) {
        return -1;
    }
    EVP_PKEY *key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed, sizeof(seed));
    size_t size = 32;
    bool ok =
        key != nullptr && EVP_PKEY_get_raw_public_key(key, public_key, &size) == 1 && size == 32;
    EVP_PKEY_free(key);
    if (!ok) {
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
    EVP_PKEY *key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, private_key, 32);
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    size_t signature_size = 64;
    bool ok = key != nullptr && context != nullptr &&
              EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key) == 1 &&
              EVP_DigestSign(context, signature, &signature_size, (const unsigned char *)message,
                             size) == 1 &&
              signature_size == 64;
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);
    return ok ? 0 : -1;
}

int platform_ed25519_verify(const unsigned char public_key[32], const void *message, size_t size,
                            const unsigned char signature[64])
{
    EVP_PKEY *key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key, 32);
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    bool ok = key != nullptr && context != nullptr &&
              EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key) == 1 &&
              EVP_DigestVerify(context, signature, 64, (const unsigned char *)message, size) == 1;
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);
    return ok ? 0 : -1;
}
