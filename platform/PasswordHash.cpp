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
// The salt and hash lengths of every string libsodium's crypto_pwhash_str writes: a text whose parts decode to
// other lengths (a stored hash cut short by one character can still decode) was not written as a hash.
constexpr size_t kSaltBytes = crypto_pwhash_SALTBYTES;
constexpr size_t kHashBytes = 32;

}  // namespace

std::string hashPassword(std::string_view password) {
    initSodium();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), kOps, kMem, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return out;
}

namespace {

// A positive decimal number without leading zeros that fits 32 bits.
bool parseNumber(std::string_view text) {
    if (text.empty() || text.size() > 10 || text[0] == '0') return false;
    unsigned long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    return v <= 0xFFFFFFFFull;
}

// Unpadded standard Base64 of exactly `bytes` bytes, with no stray bits at its end.
bool parseBase64(std::string_view text, size_t bytes) {
    if (text.empty() || text.size() >= crypto_pwhash_STRBYTES) return false;
    unsigned char bin[crypto_pwhash_STRBYTES];
    size_t len = 0;
    const char* end = nullptr;
    if (sodium_base642bin(bin, sizeof bin, text.data(), text.size(), nullptr, &len, &end,
                          sodium_base64_VARIANT_ORIGINAL_NO_PADDING) != 0)
        return false;
    return end == text.data() + text.size() && len == bytes;
}

bool takePrefix(std::string_view& text, std::string_view prefix) {
    if (text.substr(0, prefix.size()) != prefix) return false;
    text.remove_prefix(prefix.size());
    return true;
}

std::string_view takeUntil(std::string_view& text, char stop) {
    const size_t at = text.find(stop);
    std::string_view part = text.substr(0, at);
    text.remove_prefix(at == std::string_view::npos ? text.size() : at + 1);
    return part;
}

}  // namespace

bool isPasswordHash(std::string_view stored) {
    // The whole text must be libsodium's Argon2id form: a value of an earlier version that only starts like
    // one is a clear password, and taking it for a hash would lock its owner out for good.
    if (stored.size() >= crypto_pwhash_STRBYTES) return false;
    std::string_view rest = stored;
    if (!takePrefix(rest, "$argon2id$v=19$m=") || !parseNumber(takeUntil(rest, ','))) return false;
    if (!takePrefix(rest, "t=") || !parseNumber(takeUntil(rest, ','))) return false;
    if (!takePrefix(rest, "p=") || !parseNumber(takeUntil(rest, '$'))) return false;
    if (!parseBase64(takeUntil(rest, '$'), kSaltBytes)) return false;
    if (rest.find('$') != std::string_view::npos || !parseBase64(rest, kHashBytes)) return false;
    initSodium();
    const std::string s(stored);
    return crypto_pwhash_argon2id_str_needs_rehash(s.c_str(), kOps, kMem) != -1;
}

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
