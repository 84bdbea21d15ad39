/*
 * Turns text and doubles into whole counts of 0.0001 units and back, with the rounding done on
 * integers or decimal digits. parse is the one way in for both: tryFromDouble prints its value and
 * parses that text, and fromDouble and times build on it. On the way out toString rounds and lays
 * out the digits, and the grouped and plain forms only edit its result. Amounts that would leave
 * the symmetric range come back as nullopt from the checked functions.
 */
#include "Money.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vt {

namespace {

// Divides by 10^k rounding half away from zero.
int64_t divRound(int64_t v, int64_t d) {
    // Division truncates toward zero and the remainder takes the sign of v, so the correction goes
    // by v, not by q, which may be 0: -50 / 100 gives q 0 and r -50, and becomes -1.
    int64_t q = v / d;
    int64_t r = v % d;
    if (2 * (r < 0 ? -r : r) >= d) q += (v < 0 ? -1 : 1);
    return q;
}

// Fits int64 up to k = 18; the callers here stay within 0 to 4.
constexpr int64_t pow10(int k) {
    int64_t p = 1;
    for (int i = 0; i < k; ++i) p *= 10;
    return p;
}

}  // namespace

Money Money::fromDouble(double value) { return tryFromDouble(value).value_or(Money()); }

std::optional<Money> Money::tryFromDouble(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    // Go through the shortest decimal text of the double so that 12.34565 (stored as 12.3456499...)
    // rounds the way the user typed it, as the decimal text shows it.
    char buf[64];
    // Fifteen significant digits, so a longer amount loses its last ones here. Large values print
    // with an exponent, which parse accepts.
    std::snprintf(buf, sizeof buf, "%.15g", value);
    return parse(buf);
}

std::optional<Money> Money::tryFromWhole(int64_t whole) {
    // Compared before fromWhole multiplies, so the product cannot overflow.
    if (whole > MaxUnits / Scale || whole < MinUnits / Scale) return std::nullopt;
    return fromWhole(whole);
}

std::optional<Money> Money::checkedSum(Money a, Money b) {
    int64_t r;
    // The second test catches INT64_MIN, which int64 can hold but the range leaves out because it
    // has no positive counterpart.
    if (__builtin_add_overflow(a.units_, b.units_, &r) || r < MinUnits) return std::nullopt;
    return fromUnits(r);
}

std::optional<Money> Money::checkedDifference(Money a, Money b) {
    int64_t r;
    if (__builtin_sub_overflow(a.units_, b.units_, &r) || r < MinUnits) return std::nullopt;
    return fromUnits(r);
}

std::optional<Money> Money::parse(std::string_view s, ParseError* why) {
    // Set in advance for the early returns and changed to OutOfRange once the text has proved to
    // be a number. It means something only when nullopt is returned.
    if (why) *why = ParseError::NotANumber;
    size_t i = 0, n = s.size();
    while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
    while (n > i && (s[n - 1] == ' ' || s[n - 1] == '\t' || s[n - 1] == '\r' || s[n - 1] == '\n')) --n;
    if (i >= n) return std::nullopt;
    bool neg = false;
    if (s[i] == '+' || s[i] == '-') { neg = s[i] == '-'; ++i; }
    // Collect the digits as a decimal mantissa with a decimal exponent.
    std::string digits;
    int exp10 = 0;
    bool any = false, dot = false;
    for (; i < n; ++i) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            any = true;
            // Leading zeros are not stored, but after the point they still lower the exponent:
            // "0.05" gives digits "5" and exp10 -2.
            if (digits.empty() && c == '0') { if (dot) --exp10; continue; }
            digits.push_back(c);
            if (dot) --exp10;
        } else if (c == '.' && !dot) {
            dot = true;
        } else {
            break;
        }
    }
    if (!any) return std::nullopt;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool eneg = false;
        if (i < n && (s[i] == '+' || s[i] == '-')) { eneg = s[i] == '-'; ++i; }
        if (i >= n) return std::nullopt;
        // Any exponent beyond a few hundred only says "far too large" or "far too small".
        int e = 0;
        bool anyExp = false;
        for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) {
            anyExp = true;
            // Stops growing at five digits, so a long exponent cannot overflow the int.
            if (e < 10000) e = e * 10 + (s[i] - '0');
        }
        if (!anyExp) return std::nullopt;
        exp10 += eneg ? -e : e;
    }
    if (i != n) return std::nullopt;
    // value = digits * 10^exp10; we want units = value * 10^4.
    const int shift = exp10 + 4;
    // Zero stays zero whatever its exponent, so "0e999" is not out of range.
    if (digits.empty()) return fromUnits(0);
    // The digits that land at or above the fourth decimal; more than 19 of them lie beyond any int64.
    if (why) *why = ParseError::OutOfRange;
    // For "12.34565" there are 7 digits and shift is -1, so 6 are kept: 123456, and the dropped 5
    // rounds it up to 123457.
    const int keep = static_cast<int>(digits.size()) + shift;
    if (keep > 19) return std::nullopt;
    uint64_t units = 0;
    bool over = false;
    auto push = [&](unsigned digit) {
        over = over || __builtin_mul_overflow(units, 10u, &units) || __builtin_add_overflow(units, digit, &units);
    };
    if (shift >= 0) {
        for (char c : digits) push(static_cast<unsigned>(c - '0'));
        for (int k = 0; k < shift; ++k) push(0);
    } else {
        // Round on the first digit below the fourth decimal.
        for (int k = 0; k < keep; ++k) push(static_cast<unsigned>(digits[k] - '0'));
        // With keep 0 the first digit itself decides: "0.00005" becomes one unit. A negative keep
        // means the value is too small to round up.
        if (keep >= 0 && digits[static_cast<size_t>(keep)] >= '5') over = over || __builtin_add_overflow(units, 1u, &units);
    }
    // The magnitude is checked before the sign is applied; the symmetric range then lets -v fit as
    // well.
    if (over || units > static_cast<uint64_t>(MaxUnits)) return std::nullopt;
    const int64_t v = static_cast<int64_t>(units);
    return fromUnits(neg ? -v : v);
}

Money Money::rounded(int decimals) const {
    if (decimals >= 4) return *this;
    if (decimals < 0) decimals = 0;
    int64_t d = pow10(4 - decimals);
    // To two decimals, 123456 units become 1235 hundreds and then 123500.
    return fromUnits(divRound(units_, d) * d);
}

std::string Money::toString(int decimals) const {
    if (decimals < 0) decimals = 0;
    if (decimals > 4) decimals = 4;
    int64_t v = divRound(units_, pow10(4 - decimals));
    // The sign is taken after rounding, so -0.0001 at two decimals prints "0.00" without a minus.
    bool neg = v < 0;
    uint64_t a = neg ? static_cast<uint64_t>(-(v + 1)) + 1 : static_cast<uint64_t>(v);
    uint64_t p = static_cast<uint64_t>(pow10(decimals));
    std::string out = std::to_string(a / p);
    if (decimals > 0) {
        std::string frac = std::to_string(a % p);
        out += '.';
        // Restores the zeros to_string drops: 12.05 leaves a remainder of 5, which is padded to
        // "05".
        out.append(decimals - frac.size(), '0');
        out += frac;
    }
    if (neg) out.insert(out.begin(), '-');
    return out;
}

std::string Money::toGroupedString(int decimals) const {
    std::string s = toString(decimals);
    size_t start = (s[0] == '-') ? 1 : 0;
    size_t end = s.find('.');
    if (end == std::string::npos) end = s.size();
    // Works from right to left so that an insertion does not move the places still to come.
    // Counting from `start` keeps a comma from following the sign: "-123456.00" becomes
    // "-123,456.00".
    for (size_t pos = end; pos > start + 3;) {
        pos -= 3;
        s.insert(pos, 1, ',');
    }
    return s;
}

std::string Money::toPlainString() const {
    // Four decimals guarantee a point, where the trimming of zeros stops: "100.0000" shrinks to
    // "100." and not to "1".
    std::string s = toString(4);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    return s;
}

Money Money::times(double factor) const {
    // Goes through double, so very large amounts lose digits, and a product outside the range
    // gives 0.
    return fromDouble(toDouble() * factor);
}

}  // namespace vt
