#include "PasswordHash.h"

#include <sodium.h>

#include <stdexcept>
#include <string>

namespace vt {

namespace {

void initSodium() {
    static const bool ok = sodium_init() >= 0;
    if (!ok) throw std::runtime_error("libsodium could not be initialised");
}

// Interactive limits: a fraction of a second on a desktop, which a person at a password box does not notice.
constexpr unsigned long long kOps = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr size_t kMem = crypto_pwhash_MEMLIMIT_INTERACTIVE;

}  // namespace

std::string hashPassword(std::string_view password) {
    initSodium();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), kOps, kMem, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return out;
}

bool isPasswordHash(std::string_view stored) { return stored.rfind("$argon2id$", 0) == 0; }

bool verifyPassword(std::string_view stored, std::string_view password) {
    initSodium();
    if (!isPasswordHash(stored) || stored.size() >= crypto_pwhash_STRBYTES) return false;
    std::string s(stored);
    return crypto_pwhash_str_verify(s.c_str(), password.data(), password.size()) == 0;
}

bool equalConstantTime(std::string_view a, std::string_view b) {
    // Length differences are not secret; the content comparison is.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace vt
