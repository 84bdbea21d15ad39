#pragma once
#include <string>
#include <string_view>

namespace vt {

// Salted Argon2id hashes for the year passwords, the master password and the service code.
// The stored form is libsodium's self-describing "$argon2id$..." text.
std::string hashPassword(std::string_view password);
// True when `password` matches `stored`; the comparison inside takes constant time.
bool verifyPassword(std::string_view stored, std::string_view password);
// True when `stored` is a whole Argon2id hash string, as this module writes them. Anything else, a text that
// merely starts with "$argon2id$" included, is a clear value an earlier version left.
bool isPasswordHash(std::string_view stored);
// Constant-time comparison of two texts, for clear values that must still be accepted once.
bool equalConstantTime(std::string_view a, std::string_view b);

}  // namespace vt
