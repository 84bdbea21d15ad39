#pragma once
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vt {

// An exact amount of money: a signed count of 0.0001 units. Doubles and texts are turned into money
// by rounding half away from zero at the fourth decimal; all arithmetic and comparison stays exact.
// The range is symmetric, so that turning an amount to the other side never leaves it.
class Money {
public:
    static constexpr int64_t Scale = 10000;
    static constexpr int64_t MaxUnits = INT64_MAX;
    static constexpr int64_t MinUnits = -INT64_MAX;

    constexpr Money() = default;
    static constexpr Money fromUnits(int64_t units) { Money m; m.units_ = units; return m; }
    static constexpr Money fromWhole(int64_t whole) { return fromUnits(whole * Scale); }
    // A value outside the range, or not a number at all, gives 0; tryFromDouble tells it.
    static Money fromDouble(double value);
    static std::optional<Money> tryFromDouble(double value);
    // Whole units of money, when they lie within the range.
    static std::optional<Money> tryFromWhole(int64_t whole);
    // Accepts optional blanks, a sign, digits, an optional "." and decimals (any number: rounded at four),
    // and an optional exponent as SQLite may print one. Grouping characters are not accepted, nor a value
    // outside the range; `why` then tells which of the two it was.
    enum class ParseError { NotANumber, OutOfRange };
    static std::optional<Money> parse(std::string_view text, ParseError* why = nullptr);
    // The sum or difference, or nothing when it would leave the range: for totals of stored amounts.
    static std::optional<Money> checkedSum(Money a, Money b);
    static std::optional<Money> checkedDifference(Money a, Money b);

    constexpr int64_t units() const { return units_; }
    double toDouble() const { return static_cast<double>(units_) / Scale; }
    constexpr bool isZero() const { return units_ == 0; }
    constexpr bool isWhole() const { return units_ % Scale == 0; }
    constexpr Money abs() const { return fromUnits(units_ < 0 ? -units_ : units_); }

    // Rounded half away from zero to the given number of decimals (0 to 4).
    Money rounded(int decimals) const;
    // Fixed decimals, "." separator, leading "-" when negative, no grouping: "1234.50".
    std::string toString(int decimals = 2) const;
    // Fixed decimals with "," grouping of thousands: "1,234.50".
    std::string toGroupedString(int decimals = 2) const;
    // As few decimals as the value needs (at most four): "12.5", "100", "-0.0001".
    std::string toPlainString() const;

    constexpr Money operator-() const { return fromUnits(-units_); }
    constexpr Money& operator+=(Money o) { units_ += o.units_; return *this; }
    constexpr Money& operator-=(Money o) { units_ -= o.units_; return *this; }
    friend constexpr Money operator+(Money a, Money b) { return fromUnits(a.units_ + b.units_); }
    friend constexpr Money operator-(Money a, Money b) { return fromUnits(a.units_ - b.units_); }
    friend constexpr Money operator*(Money a, int64_t k) { return fromUnits(a.units_ * k); }
    // Money times a rate or quantity (a double), rounded to four decimals.
    Money times(double factor) const;
    friend constexpr auto operator<=>(Money a, Money b) = default;
    friend constexpr bool operator==(Money a, Money b) = default;

private:
    int64_t units_ = 0;
};

}  // namespace vt
