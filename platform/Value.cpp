/*
 * Converts a loose value to the type a reader asks for, by switching on the type it holds. Each
 * std::get relies on type() being the variant's index, so the Type enumeration and the variant's
 * alternatives must stay in the same order. Null and text that cannot be read give zero, false or
 * a default object instead of an error, so a caller who must tell them apart has to look at type()
 * first.
 */
#include "Value.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vt {

namespace {

// Fifteen significant digits hide binary noise: 0.1 + 0.2 prints as 0.3, and 2.0 as 2. The longest
// result is well below 40 characters.
std::string formatDouble(double d) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", d);
    return buf;
}

// Accepts a text only when all of it is a number, apart from leading white space and trailing
// blanks: "12 " gives 12, "12.5" fails at the point. `out` is untouched on failure.
bool parseInt(const std::string& s, int64_t& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an older error would
    // otherwise be taken for one.
    errno = 0;
    long long v = std::strtoll(s.c_str(), &end, 10);
    while (end && *end == ' ') ++end;
    if (errno != 0 || !end || *end != '\0') return false;
    out = v;
    return true;
}

}  // namespace

std::string Value::toString() const {
    switch (type()) {
        case Type::Null: return {};
        case Type::Int: return std::to_string(std::get<int64_t>(v_));
        case Type::Real: return formatDouble(std::get<double>(v_));
        case Type::Text: return std::get<std::string>(v_);
        case Type::Money: return std::get<Money>(v_).toPlainString();
        case Type::Date: return std::get<Date>(v_).toShort();
        case Type::Bool: return std::get<bool>(v_) ? "True" : "False";
    }
    return {};
}

int64_t Value::toInt() const {
    switch (type()) {
        case Type::Null: return 0;
        case Type::Int: return std::get<int64_t>(v_);
        // llround takes halves away from zero: 2.5 gives 3 and -2.5 gives -3.
        case Type::Real: return static_cast<int64_t>(std::llround(std::get<double>(v_)));
        case Type::Text: {
            int64_t v = 0;
            if (parseInt(std::get<std::string>(v_), v)) return v;
            // Rounded before the division, which would merely cut the fraction: "12.75" gives 13,
            // not 12.
            if (auto m = Money::parse(std::get<std::string>(v_))) return m->rounded(0).units() / Money::Scale;
            return 0;
        }
        case Type::Money: return std::get<Money>(v_).rounded(0).units() / Money::Scale;
        case Type::Date: return std::get<Date>(v_).serial();
        case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
    }
    return 0;
}

double Value::toDouble() const {
    switch (type()) {
        case Type::Null: return 0;
        case Type::Int: return static_cast<double>(std::get<int64_t>(v_));
        case Type::Real: return std::get<double>(v_);
        case Type::Text: {
            const std::string& s = std::get<std::string>(v_);
            char* end = nullptr;
            // Reads the longest leading number, so "12abc" gives 12 here though parseInt refuses
            // it. When nothing was read, `end` is still at the start.
            double d = std::strtod(s.c_str(), &end);
            return end == s.c_str() ? 0 : d;
        }
        case Type::Money: return std::get<Money>(v_).toDouble();
        case Type::Date: return std::get<Date>(v_).serial();
        case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
    }
    return 0;
}

Money Value::toMoney() const {
    switch (type()) {
        case Type::Null: return Money();
        case Type::Int: return Money::fromWhole(std::get<int64_t>(v_));
        case Type::Real: return Money::fromDouble(std::get<double>(v_));
        case Type::Text: return Money::parse(std::get<std::string>(v_)).value_or(Money());
        case Type::Money: return std::get<Money>(v_);
        case Type::Date: return Money::fromWhole(std::get<Date>(v_).serial());
        case Type::Bool: return Money::fromWhole(std::get<bool>(v_) ? 1 : 0);
    }
    return Money();
}

Date Value::toDate() const {
    switch (type()) {
        case Type::Date: return std::get<Date>(v_);
        case Type::Text: return Date::parse(std::get<std::string>(v_)).value_or(Date());
        case Type::Int: return Date::fromSerial(static_cast<int32_t>(std::get<int64_t>(v_)));
        // floor goes to the earlier day for negative serials too: -1.5 becomes -2, where a bare
        // cast gives -1.
        case Type::Real: return Date::fromSerial(static_cast<int32_t>(std::floor(std::get<double>(v_))));
        default: return Date();
    }
}

bool Value::toBool() const {
    switch (type()) {
        case Type::Null: return false;
        case Type::Bool: return std::get<bool>(v_);
        case Type::Text: {
            const std::string& s = std::get<std::string>(v_);
            // Only these spellings are true; the text "2" is false although the integer 2 is true.
            return s == "1" || s == "True" || s == "true" || s == "TRUE";
        }
        // Goes through the rounding of toInt, so a real of 0.4 is false and 0.5 is true.
        default: return toInt() != 0;
    }
}

}  // namespace vt
