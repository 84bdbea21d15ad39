/*
 * Converts between the year's cash-flow tables and the planning program's binary SKV file. Export
 * sums the detail per account and month in exact money, turns the totals into doubles, lays them
 * out with encodeSkv and puts the file in place by a rename. Import reads a whole file, has
 * decodeSkv check it, and only then replaces the account list in one transaction. Both return an
 * empty text on success and a message for a problem with the file or the data, while database
 * errors raised by Statement or the import are thrown. The byte offsets in encodeSkv and decodeSkv
 * must stay in step.
 */
#include "KvDataFile.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <unordered_map>
#include <unordered_set>

#include "Connection.h"
#include "Errors.h"
#include "Money.h"

namespace vt::cashflow {

namespace {

// The code points of Windows-1252 bytes 0x80 to 0x9F; 0 where the byte is unassigned.
constexpr char32_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The next code point of a UTF-8 text; a broken sequence gives U+FFFD and skips one byte.
char32_t nextCodePoint(std::string_view s, size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte's top bits give the length: 0xC3 shifted right by 5 is 6, so two bytes. A
    // continuation byte (0x80 to 0xBF) cannot start a character and gives 0.
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    // Also catches a sequence cut off by the end of the text, before the loop below could read
    // past it.
    if (len == 0 || i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    // Keeps the lead byte's payload bits; each further byte adds six. For C3 A9 that is 3, then 3
    // x 64 + 0x29 = 0xE9.
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        // Continuation bytes have the top bits 10. Skipping just one byte on a mismatch lets a
        // good character right after the broken one still be read.
        if ((c >> 6) != 2) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    i += len;
    return cp;
}

// Stops at three bytes, which is enough for the callers here: the largest value they pass is
// 0x2122 from kHigh. 0x20AC becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Lowest byte first whatever the machine's own order: 258 is stored as 02 01 00 00. The caller
// must have sized the buffer, as nothing is checked or grown.
void putInt32(std::string& buf, size_t at, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int k = 0; k < 4; ++k) buf[at + k] = static_cast<char>((u >> (8 * k)) & 0xFF);
}

void putDouble(std::string& buf, size_t at, double v) {
    uint64_t u;
    // Copies the bit pattern, so the value survives exactly; a cast would convert the number
    // instead.
    std::memcpy(&u, &v, sizeof u);
    for (int k = 0; k < 8; ++k) buf[at + k] = static_cast<char>((u >> (8 * k)) & 0xFF);
}

int32_t getInt32(std::string_view b, size_t at) {
    uint32_t u = 0;
    // The step through unsigned char matters where char is signed: 0xFF would otherwise widen to
    // all ones and overwrite the higher bytes.
    for (int k = 0; k < 4; ++k) u |= static_cast<uint32_t>(static_cast<unsigned char>(b[at + k])) << (8 * k);
    return static_cast<int32_t>(u);
}

double getDouble(std::string_view b, size_t at) {
    uint64_t u = 0;
    for (int k = 0; k < 8; ++k) u |= static_cast<uint64_t>(static_cast<unsigned char>(b[at + k])) << (8 * k);
    double v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

// A short string: the length byte, then the text's first `capacity` Windows-1252 bytes.
void putShortString(std::string& buf, size_t at, std::string_view utf8, size_t capacity) {
    // Encoded before it is cut, so the capacity counts bytes of one character each and the cut
    // cannot split a character. The rest of the field keeps the zeros encodeSkv filled in.
    std::string enc = toWindows1252(utf8);
    if (enc.size() > capacity) enc.resize(capacity);
    buf[at] = static_cast<char>(enc.size());
    std::memcpy(buf.data() + at + 1, enc.data(), enc.size());
}

// The text of a short string, or false when its length byte exceeds the capacity.
bool getShortString(std::string_view b, size_t at, size_t capacity, std::string& out) {
    // The whole field, length byte plus capacity, must lie inside b; decodeSkv makes sure of that
    // with its size check before the first call.
    const auto n = static_cast<unsigned char>(b[at]);
    if (n > capacity) return false;
    out = fromWindows1252(b.substr(at + 1, n));
    return true;
}

// The double nearest to an exact amount: its decimal text read once, rounded correctly.
double nearestDouble(Money m) { return std::strtod(m.toString(4).c_str(), nullptr); }

// Reads an amount by how SQLite stored it, since a column may hold different types from row to
// row. NULL and blank text count as zero; a value that Money cannot take gives no result, which
// makes the export stop.
std::optional<Money> storedMoney(sqlite3_stmt* st, int c) {
    switch (sqlite3_column_type(st, c)) {
        case SQLITE_NULL: return Money{};
        case SQLITE_INTEGER: return Money::tryFromWhole(sqlite3_column_int64(st, c));
        case SQLITE_FLOAT: return Money::tryFromDouble(sqlite3_column_double(st, c));
        default: {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            const std::string_view text(t ? t : "");
            if (text.find_first_not_of(' ') == std::string_view::npos) return Money{};
            return Money::parse(text);
        }
    }
}

// The month number year x 12 + month (1 to 12) of a stored date "yyyy-MM-dd" (or "yyyy/MM/dd"); false
// when the text is no date.
bool monthNumber(const unsigned char* t, int len, int64_t& out) {
    // Only the first seven characters are looked at, so "2024-03" passes and the day is never
    // checked.
    if (!t || len < 7) return false;
    for (int k : {0, 1, 2, 3, 5, 6})
        if (t[k] < '0' || t[k] > '9') return false;
    if (t[4] != '-' && t[4] != '/') return false;
    const int year = (t[0] - '0') * 1000 + (t[1] - '0') * 100 + (t[2] - '0') * 10 + (t[3] - '0');
    const int month = (t[5] - '0') * 10 + (t[6] - '0');
    if (month < 1 || month > 12) return false;
    // Consecutive months differ by 1 even across a year end: 2023-12 gives 24288 and 2024-01 gives
    // 24289.
    out = int64_t{year} * 12 + month;
    return true;
}

// Owns one prepared statement and finalises it however its block is left, including the early
// returns in the export. If preparing fails, SQLite leaves the pointer null, so the throw leaks
// nothing.
class Statement {
public:
    Statement(Connection& c, const char* sql) {
        if (sqlite3_prepare_v2(c.handle(), sql, -1, &st_, nullptr) != SQLITE_OK)
            throw DatabaseError(sqlite3_errmsg(c.handle()));
    }
    ~Statement() { sqlite3_finalize(st_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return st_; }

private:
    sqlite3_stmt* st_ = nullptr;
};

std::string textColumn(sqlite3_stmt* st, int c) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
    // The length is asked for after the text, so it counts the UTF-8 bytes just fetched; NULL
    // becomes an empty string.
    return t ? std::string(t, sqlite3_column_bytes(st, c)) : std::string();
}

// The first `n` characters of a UTF-8 text.
std::string firstCharacters(const std::string& s, size_t n) {
    // Walks whole code points and cuts at the byte reached, so a letter of two bytes counts once
    // and is never split.
    size_t i = 0;
    for (size_t count = 0; i < s.size() && count < n; ++count) nextCodePoint(s, i);
    return s.substr(0, i);
}

}  // namespace

std::string toWindows1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const char32_t cp = nextCodePoint(utf8, i);
        // These code points have the same number as their byte. The gap from 0x80 to 0x9F goes
        // through kHigh instead, where 0x20AC is entry 0 and becomes byte 0x80. Whatever is not
        // found there, U+FFFD included, becomes "?", so each code point gives exactly one byte.
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out += static_cast<char>(cp);
            continue;
        }
        char mapped = '?';
        for (int k = 0; k < 32; ++k)
            if (kHigh[k] != 0 && kHigh[k] == cp) mapped = static_cast<char>(0x80 + k);
        out += mapped;
    }
    return out;
}

std::string fromWindows1252(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80 && b < 0xA0) {
            const char32_t cp = kHigh[b - 0x80];
            // An unassigned byte such as 0x81 becomes "?", so converting back does not restore it.
            appendUtf8(out, cp ? cp : U'?');
        } else {
            appendUtf8(out, b);
        }
    }
    return out;
}

std::string encodeSkv(const SkvHeader& header, const std::vector<SkvAccount>& accounts) {
    // Zero-filled at full size, so the gaps between fields, such as byte 51 after the company
    // name, are written as zeros and the put functions need not grow anything.
    std::string buf(kSkvHeaderSize + kSkvRecordSize * accounts.size(), '\0');
    putShortString(buf, 0, header.company, 50);
    putInt32(buf, 52, header.startMonth);
    putInt32(buf, 56, header.startYear);
    // Taken from the list itself; header.count is ignored, so the count always agrees with the
    // records that follow.
    putInt32(buf, 60, static_cast<int32_t>(accounts.size()));
    putDouble(buf, 64, header.interestReceived);
    putDouble(buf, 72, header.interestPaid);
    putDouble(buf, 80, header.bankLimit);
    size_t at = kSkvHeaderSize;
    for (const SkvAccount& a : accounts) {
        putShortString(buf, at, a.code, 7);
        putShortString(buf, at + 8, a.name, 50);
        // The amounts start at 64 and take 13 x 8 = 104 bytes, so a record needs at least 168.
        for (int j = 0; j < 13; ++j) putDouble(buf, at + 64 + 8 * j, a.amounts[j]);
        at += kSkvRecordSize;
    }
    return buf;
}

SkvContents decodeSkv(std::string_view b) {
    SkvContents r;
    // Returns a fresh result holding the error alone, so a caller never sees accounts from a
    // half-read file.
    auto fail = [&](std::string why) {
        SkvContents bad;
        bad.error = std::move(why);
        return bad;
    };
    // Must come before the count is read at byte 60.
    if (b.size() < static_cast<size_t>(kSkvHeaderSize))
        return fail("the file is shorter than its " + std::to_string(kSkvHeaderSize) + "-byte header");
    const int32_t count = getInt32(b, 60);
    // A negative count would turn into a huge one in the unsigned sum below.
    if (count < 0) return fail("the record count " + std::to_string(count) + " is negative");
    // Worked out in 64 bits, so no count can overflow it. Demanding the exact size bounds every
    // read below and keeps a false count from making the resize ask for huge memory.
    const uint64_t expected = kSkvHeaderSize + uint64_t{kSkvRecordSize} * static_cast<uint64_t>(count);
    if (b.size() != expected)
        return fail("the file holds " + std::to_string(b.size()) + " bytes where " + std::to_string(count) +
                    " records take " + std::to_string(expected));
    if (!getShortString(b, 0, 50, r.header.company)) return fail("the company name is longer than 50 characters");
    r.header.startMonth = getInt32(b, 52);
    r.header.startYear = getInt32(b, 56);
    r.header.count = count;
    r.header.interestReceived = getDouble(b, 64);
    r.header.interestPaid = getDouble(b, 72);
    r.header.bankLimit = getDouble(b, 80);
    std::unordered_set<std::string> seen;
    r.accounts.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const size_t at = kSkvHeaderSize + size_t{kSkvRecordSize} * i;
        SkvAccount& a = r.accounts[i];
        const std::string where = "record " + std::to_string(i + 1);
        if (!getShortString(b, at, 7, a.code)) return fail(where + ": the code is longer than 7 characters");
        if (!getShortString(b, at + 8, 50, a.name)) return fail(where + ": the name is longer than 50 characters");
        if (a.code.empty()) return fail(where + ": the code is empty");
        // Codes are compared byte for byte after decoding, so two that differ only in case are
        // both accepted.
        if (!seen.insert(a.code).second) return fail(where + ": the code " + a.code + " appears twice");
        for (int j = 0; j < 13; ++j) a.amounts[j] = getDouble(b, at + 64 + 8 * j);
    }
    return r;
}

std::string exportCashFlowFile(Connection& year, const SkvHeader& planning, const std::string& path) {
    namespace fs = std::filesystem;
    // A name of spaces alone counts as empty.
    if (path.find_first_not_of(' ') == std::string::npos) return "Enter the name of the cash flow file to export.";
    const fs::path target(path);
    std::error_code ec;
    if (fs::is_directory(target, ec)) return "Cannot write the cash flow file " + path + ": it is a folder.";

    std::vector<SkvAccount> accounts;
    std::unordered_map<std::string, size_t> byCode;
    {
        Statement st(year, "SELECT \"KVRek\", \"Rekening\" FROM \"KVRek\" ORDER BY rowid");
        while (sqlite3_step(st.get()) == SQLITE_ROW) {
            SkvAccount a;
            a.code = textColumn(st.get(), 0);
            a.name = textColumn(st.get(), 1);
            // emplace keeps the first index for a code, so if one occurs twice the first account
            // gets the sums and the later one stays at zero.
            byCode.emplace(a.code, accounts.size());
            accounts.push_back(std::move(a));
        }
    }
    // Totals stay in exact money until every row is added, so rounding to a double happens once
    // per month, not once per row.
    std::vector<std::array<Money, 12>> sums(accounts.size());
    // startMonth counts from 0 while monthNumber counts from 1, hence the 1. Start year 2024 with
    // startMonth 2 gives 24291, which is March 2024.
    const int64_t start = int64_t{planning.startYear} * 12 + planning.startMonth + 1;
    {
        Statement st(year, "SELECT \"Datum\", \"KvRek\", \"Bedrag\" FROM \"KvDetail\"");
        std::string code;
        while (sqlite3_step(st.get()) == SQLITE_ROW) {
            int64_t m;
            if (!monthNumber(sqlite3_column_text(st.get(), 0), sqlite3_column_bytes(st.get(), 0), m)) continue;
            // Position in the twelve-month window, from 1: with a start of 24291, April 2024
            // (24292) gives 2 and lands in slot 1. Rows outside the window are passed over, as are
            // undated ones and those with an unknown code.
            const int64_t k = m - start + 1;
            if (k < 1 || k > 12) continue;
            const auto* c = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 1));
            if (!c) continue;
            code.assign(c, sqlite3_column_bytes(st.get(), 1));
            const auto it = byCode.find(code);
            if (it == byCode.end()) continue;
            const auto amount = storedMoney(st.get(), 2);
            // A bad amount stops the export instead of being skipped, because leaving it out would
            // make the total wrong without notice. Nothing has been written yet at this point.
            if (!amount) return "The cash flow detail holds an amount that is no amount of money (code " + code + ").";
            Money& slot = sums[it->second][k - 1];
            const auto sum = Money::checkedSum(slot, *amount);
            if (!sum) return "The cash flow total of " + code + " is too large to write.";
            slot = *sum;
        }
    }
    // Fills the first twelve amounts; the thirteenth keeps the value SkvAccount starts with.
    for (size_t i = 0; i < accounts.size(); ++i)
        for (int k = 0; k < 12; ++k) accounts[i].amounts[k] = nearestDouble(sums[i][k]);

    const std::string bytes = encodeSkv(planning, accounts);
    // A bare file name has no parent path, so the current folder is used. The temporary file must
    // share the target's folder for the rename to stay on one file system.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::random_device rd;
    const fs::path temp = folder / ("." + target.filename().string() + ".tmp" + std::to_string(rd()));
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return "Cannot write the cash flow file " + path + ": " + std::strerror(errno) + ".";
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closed before the test, because a full disk may show only when the last buffered bytes
        // are flushed.
        out.close();
        if (!out) {
            fs::remove(temp, ec);
            return "Cannot write the cash flow file " + path + ".";
        }
    }
    // Replaces an existing target only once the new bytes are complete, so a failed write leaves
    // the old file as it was.
    fs::rename(temp, target, ec);
    if (ec) {
        fs::remove(temp, ec);
        return "Cannot write the cash flow file " + path + ": " + ec.message() + ".";
    }
    return {};
}

std::string importCashFlowAccounts(Connection& year, const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return "Invalid cash flow file: it cannot be read";
    // Opened at its end, so the position is the file's size; a failed tellg gives -1, which is
    // raised to 0.
    std::string bytes(static_cast<size_t>(std::max<std::streamoff>(0, in.tellg())), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Refuses a short read as well as a file that has grown since its size was taken. An empty
    // file passes here and fails decodeSkv's header check.
    if (!in || in.peek() != std::char_traits<char>::eof()) return "Invalid cash flow file: it cannot be read";
    const SkvContents file = decodeSkv(bytes);
    if (!file.error.empty()) return "Invalid cash flow file: " + file.error;

    // Begun only after the file has been fully checked, so a refused file leaves the account list
    // untouched.
    year.startTransaction();
    try {
        year.execute("DELETE FROM \"KVRek\"");
        Statement st(year, "INSERT INTO \"KVRek\" (\"KVRek\", \"Rekening\") VALUES (?, ?)");
        for (const SkvAccount& a : file.accounts) {
            // Cut to 30 characters for the table, although the file allows 50.
            const std::string name = firstCharacters(a.name, 30);
            // SQLITE_STATIC makes no copy, so the code and the name must stay alive until the step
            // is done; both last to the end of the loop pass.
            sqlite3_bind_text(st.get(), 1, a.code.data(), static_cast<int>(a.code.size()), SQLITE_STATIC);
            sqlite3_bind_text(st.get(), 2, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
            if (sqlite3_step(st.get()) != SQLITE_DONE) throw DatabaseError(sqlite3_errmsg(year.handle()));
            // A statement has to be reset before it can take the next account's values.
            sqlite3_reset(st.get());
        }
        year.commit();
    } catch (...) {
        // Brings the deleted accounts back along with undoing the inserts. Unwinding has already
        // finalised the insert statement by now, and the error goes on to the caller.
        year.rollback();
        throw;
    }
    return {};
}

}  // namespace vt::cashflow
