#pragma once
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vt {

// A calendar date without time of day, counted in days from 30 December 1899 (the zero date).
// A null date reads as the zero date and says so through isNull().
class Date {
public:
    constexpr Date() = default;  // the null (zero) date
    static std::optional<Date> fromYmd(int year, int month, int day);
    static constexpr Date fromSerial(int32_t days) { Date d; d.days_ = days; d.null_ = false; return d; }
    // "yyyy-MM-dd" or "yyyy/MM/dd" (one- or two-digit month and day), optionally followed by a time of
    // day ("T" or blank, then anything), which is dropped.
    static std::optional<Date> parse(std::string_view text);
    static Date today();

    constexpr bool isNull() const { return null_; }
    constexpr int32_t serial() const { return days_; }
    void ymd(int& year, int& month, int& day) const;
    int year() const;
    int month() const;
    int day() const;

    std::string toIso() const;    // "2024-03-01", stored form; "" when null
    std::string toShort() const;  // "2024/03/01", shown and typed form; "" when null

    Date addDays(int32_t n) const { return fromSerial(days_ + n); }
    Date addMonths(int n) const;  // day clamped to the end of the month
    static int daysInMonth(int year, int month);

    friend constexpr bool operator==(const Date& a, const Date& b) { return a.days_ == b.days_ && a.null_ == b.null_; }
    // Ordered by day; a null date orders as the zero date.
    friend constexpr auto operator<=>(const Date& a, const Date& b) { return a.days_ <=> b.days_; }

private:
    int32_t days_ = 0;
    bool null_ = true;
};

// Days from 30 December 1899 of a civil date (proleptic Gregorian).
int32_t serialFromYmd(int year, int month, int day);
void ymdFromSerial(int32_t serial, int& year, int& month, int& day);
// Fast path of Date::parse for the stored form; false when the text is not a date.
bool parseDateSerial(std::string_view text, int32_t& serial);

}  // namespace vt
