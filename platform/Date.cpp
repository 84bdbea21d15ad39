/*
 * Converts between civil dates and day serials counted from 1899-12-30, and builds parsing,
 * formatting and month arithmetic on that. Text and year-month-day input is range-checked before
 * it reaches serialFromYmd, while the getters, the formatter and addMonths go back through
 * ymdFromSerial. Both directions work in days from 1970-01-01 and shift by kUnixToSerial at the
 * edge, so they must keep using the same offset.
 */
#include "Date.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace vt {

namespace {

// Howard Hinnant's days-from-civil algorithm, shifted to the 1899-12-30 epoch.

int64_t daysFromCivil(int y, unsigned m, unsigned d) {
    // January and February count as the last months of the year before, so a leap day ends the
    // counted year. 2024-03-01 gives era 5, yoe 24, doy 0 and doe 8766, hence day 19783 from 1970
    // and serial 45352.
    y -= m <= 2;
    // Rounds down for negative years too: -1 belongs to era -1, which keeps yoe within 0 to 399.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The -3 wraps in unsigned arithmetic and still yields m - 3: March becomes 0, February 11.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<int64_t>(era) * 146097 + static_cast<int64_t>(doe) - 719468;  // days from 1970-01-01
}

void civilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing, or the last day of a leap year would count as the
    // next year: doe 1460 gives 1459 / 365 = 3, not 4.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

const int64_t kUnixToSerial = 25569;  // 1970-01-01 is day 25569 after 1899-12-30

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

int Date::daysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Guards the table index; with a length of 0, no day from 1 up fits.
    if (month < 1 || month > 12) return 0;
    return month == 2 && isLeap(year) ? 29 : kDays[month - 1];
}

int32_t serialFromYmd(int year, int month, int day) {
    return static_cast<int32_t>(daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + kUnixToSerial);
}

void ymdFromSerial(int32_t serial, int& year, int& month, int& day) {
    civilFromDays(static_cast<int64_t>(serial) - kUnixToSerial, year, month, day);
}

std::optional<Date> Date::fromYmd(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
        return std::nullopt;
    return fromSerial(serialFromYmd(year, month, day));
}

bool parseDateSerial(std::string_view s, int32_t& serial) {
    size_t i = 0, n = s.size();
    while (i < n && s[i] == ' ') ++i;
    // Returns how many digits it read, so that a missing number differs from a zero. The limit
    // leaves the last digit of "2024-03-011" unread, and the check after the day rejects it.
    auto num = [&](int maxDigits, int& out) {
        int k = 0;
        out = 0;
        while (i < n && k < maxDigits && s[i] >= '0' && s[i] <= '9') { out = out * 10 + (s[i] - '0'); ++i; ++k; }
        return k;
    };
    int y, m, d;
    if (num(4, y) != 4) return false;
    if (i >= n || (s[i] != '-' && s[i] != '/')) return false;
    char sep = s[i++];
    if (num(2, m) == 0) return false;
    if (i >= n || s[i] != sep) return false;
    ++i;
    if (num(2, d) == 0) return false;
    // Anything after the date must be a time of day, which is dropped.
    if (i < n && s[i] != ' ' && s[i] != 'T') return false;
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > Date::daysInMonth(y, m)) return false;
    serial = serialFromYmd(y, m, d);
    return true;
}

std::optional<Date> Date::parse(std::string_view text) {
    int32_t s;
    if (!parseDateSerial(text, s)) return std::nullopt;
    return fromSerial(s);
}

Date Date::today() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return fromSerial(serialFromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday));
}

void Date::ymd(int& year, int& month, int& day) const { ymdFromSerial(days_, year, month, day); }
int Date::year() const { int y, m, d; ymd(y, m, d); return y; }
int Date::month() const { int y, m, d; ymd(y, m, d); return m; }
int Date::day() const { int y, m, d; ymd(y, m, d); return d; }

static std::string format(const Date& dt, char sep) {
    if (dt.isNull()) return {};
    int y, m, d;
    dt.ymd(y, m, d);
    if (y >= 0 && y <= 9999) {
        // Written by hand: dates are formatted for every leg a posting writes.
        const char text[10] = {char('0' + y / 1000),      char('0' + y / 100 % 10), char('0' + y / 10 % 10),
                               char('0' + y % 10),        sep,                      char('0' + m / 10),
                               char('0' + m % 10),        sep,                      char('0' + d / 10),
                               char('0' + d % 10)};
        // The array has no terminating zero, so the length is passed along.
        return std::string(text, sizeof text);
    }
    // Large enough for any int32 serial: a sign, seven year digits and "-mm-dd" with the
    // terminator take 15 bytes.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%c%02d%c%02d", y, sep, m, sep, d);
    return buf;
}

std::string Date::toIso() const { return format(*this, '-'); }
std::string Date::toShort() const { return format(*this, '/'); }

Date Date::addMonths(int n) const {
    int y, m, d;
    ymd(y, m, d);
    // Counts months from year 0 with January as 0. 2024-01-31 plus one month is 24289, which
    // splits into 2024 and February, and the day drops to 29.
    int total = y * 12 + (m - 1) + n;
    int ny = total / 12, nm = total % 12 + 1;
    int nd = d > daysInMonth(ny, nm) ? daysInMonth(ny, nm) : d;
    return fromSerial(serialFromYmd(ny, nm, nd));
}

}  // namespace vt
