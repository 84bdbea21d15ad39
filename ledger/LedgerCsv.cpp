/*
 * Writes the trial balance and the transaction legs to CSV files that appear under their final
 * names only when complete. Each writer opens a CsvFile, sends its headings, builds rows through
 * appendRow, csvValue and csvText, passes them to line(), and ends with commit(). An exception
 * before commit() leaves the target alone, because the temporary file is then removed by fail() or
 * the destructor.
 */
#include "LedgerCsv.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Dataset.h"
#include "Value.h"

namespace vt::ledger {

namespace {

// The error number is a parameter so that errno is read before building the text can change it.
// The message names the final path, not the temporary one.
std::string systemMessage(const std::filesystem::path& path, int err) {
    return "Cannot write \"" + path.string() + "\": " + std::strerror(err);
}

// The mask can only be read by setting it, hence the two calls. A mask of 022 gives 0666 & ~022 =
// 0644.
mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

// The fields of one row as CSV: each value of `fields` of the dataset's row `row`, joined by ",".
void appendRow(std::string& out, const Dataset& ds, int row, const int* fields, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (i) out += ',';
        out += csvValue(ds.valueAt(row, fields[i]));
    }
}

// Turns a missing column into an error before any row is read, rather than passing -1 on to
// valueAt.
int fieldOf(const Dataset& ds, const char* name) {
    const int i = ds.fieldIndex(name);
    if (i < 0) throw CsvWriteError(ds.name() + " has no field " + name);
    return i;
}

}  // namespace

std::string csvText(std::string_view text) {
    std::string s;
    // The apostrophe is added before the quoting test, so it ends up inside the quotes: =1,2
    // becomes "'=1,2".
    if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@')) s += '\'';
    s += text;
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string quoted;
    quoted.reserve(s.size() + 2);
    quoted += '"';
    for (char c : s) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string csvValue(const Value& v) {
    // Only texts get the apostrophe and quoting; a negative amount keeps its plain minus sign and
    // stays a number.
    if (v.type() == Value::Type::Text) return csvText(v.toString());
    return v.toString();
}

std::string firstCharacters(std::string_view text, size_t n) {
    size_t i = 0, chars = 0;
    while (i < text.size() && chars < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte tells the length: 0xC3 shifted right by 5 is 6, so two bytes. A byte that
        // fits no pattern counts as one character.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        // A sequence cut off at the end of the text must not carry the index past it.
        i = std::min(text.size(), i + len);
        ++chars;
    }
    return std::string(text.substr(0, i));
}

// ------------------------------------------------------------------------------------------ CsvFile

CsvFile::CsvFile(std::filesystem::path path) : path_(std::move(path)) {
    struct stat st {};
    mode_t mode = newFileMode();
    if (::stat(path_.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) throw CsvWriteError(systemMessage(path_, EISDIR));
        // Renaming over a read-only file would replace it: it is refused as writing into it would be, also
        // for a user whom the system would let write anyway.
        if (::access(path_.c_str(), W_OK) != 0) throw CsvWriteError(systemMessage(path_, errno));
        if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) throw CsvWriteError(systemMessage(path_, EACCES));
        // The replacement takes over the permissions of the existing file, since mkstemp creates
        // its file for the owner alone.
        mode = st.st_mode & 07777;
    }
    // Same directory as the target, because a rename cannot cross file systems.
    std::string pattern = (path_.parent_path() / ("." + path_.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) throw CsvWriteError(systemMessage(path_, errno));
    temp_ = pattern;
    ::fchmod(fd, mode);
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        const int err = errno;
        ::close(fd);
        // A constructor that throws gets no destructor call, so fail() has to remove the temporary
        // file here.
        fail(systemMessage(path_, err));
    }
    buffer_.resize(1 << 16);
    // Must come before the first write to the stream.
    std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
    static const char bom[] = "\xEF\xBB\xBF";
    if (std::fwrite(bom, 1, 3, file_) != 3) fail(systemMessage(path_, errno));
}

// Discards an uncommitted file; after a successful commit() or a fail() both members are empty and
// nothing happens.
CsvFile::~CsvFile() {
    if (file_) std::fclose(file_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

// Always throws. The members are emptied first so that the destructor does not close or delete
// again.
void CsvFile::fail(const std::string& what) {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    throw CsvWriteError(what);
}

void CsvFile::line(std::string_view joined) {
    if (!file_) throw CsvWriteError(systemMessage(path_, EBADF));
    // Writes are buffered, so a full disk may show only in a later line or in commit().
    if (std::fwrite(joined.data(), 1, joined.size(), file_) != joined.size() || std::fwrite("\r\n", 1, 2, file_) != 2)
        fail(systemMessage(path_, errno));
}

void CsvFile::commit() {
    if (!file_) throw CsvWriteError(systemMessage(path_, EBADF));
    std::FILE* f = file_;
    // From here this function closes the stream itself; otherwise fail() or the destructor would
    // close it twice.
    file_ = nullptr;
    if (std::fflush(f) != 0 || std::ferror(f)) {
        const int err = errno;
        std::fclose(f);
        fail(systemMessage(path_, err));
    }
    // Closing can still report a write error, so it is checked before the rename replaces the old
    // file.
    if (std::fclose(f) != 0) fail(systemMessage(path_, errno));
    if (std::rename(temp_.c_str(), path_.c_str()) != 0) fail(systemMessage(path_, errno));
    temp_.clear();
}

// ------------------------------------------------------------------------------------------ the files

void writeTrialBalanceCsv(const std::filesystem::path& path, Dataset& accounts, const CsvCaptions& captions) {
    CsvFile out(path);
    out.line("TRIAL-BALANCE");
    out.line("LBAcc," + csvText(captions.debit) + "," + csvText(captions.credit) + ",Account,");
    const int amounts[] = {fieldOf(accounts, "GBRek"), fieldOf(accounts, "Debiet"), fieldOf(accounts, "Krediet")};
    const int name = fieldOf(accounts, "Rekening");
    std::string text;
    const int rows = accounts.recordCount();
    for (int r = 0; r < rows; ++r) {
        text.clear();
        appendRow(text, accounts, r, amounts, 3);
        text += ',';
        // Cut first and escaped afterwards, so the 20 characters are the name's own and a closing
        // quote is never lost.
        text += csvText(firstCharacters(accounts.valueAt(r, name).toString(), 20));
        out.line(text);
    }
    out.commit();
    accounts.last();
}

void writeDetailCsv(const std::filesystem::path& path, Dataset& accounts, Dataset& legs, const CsvCaptions& captions) {
    CsvFile out(path);
    out.line("TRANSACTIONS");
    out.line("Period,Date,LBAcc,Pay Ref,Invoice,Details," + csvText(captions.debit) + "," + csvText(captions.credit));
    const int fields[] = {fieldOf(legs, "Periode"),    fieldOf(legs, "Datum"),        fieldOf(legs, "GBRek"),
                          fieldOf(legs, "BetaalVerw"), fieldOf(legs, "Faktuur"),      fieldOf(legs, "Besonderhede"),
                          fieldOf(legs, "Debiet"),     fieldOf(legs, "Krediet")};
    std::string text;
    // The grids showing the two datasets are not repainted at every account the walk passes.
    accounts.disableControls();
    legs.disableControls();
    try {
        for (accounts.first(); !accounts.eof(); accounts.next()) {
            // Asked again for every account, because `legs` follows the current row of `accounts`.
            const int n = legs.recordCount();
            for (int r = 0; r < n; ++r) {
                text.clear();
                appendRow(text, legs, r, fields, 8);
                out.line(text);
            }
        }
        // Inside the try block, so this last cursor move also happens while the controls are
        // disabled.
        accounts.last();
    } catch (...) {
        legs.enableControls();
        accounts.enableControls();
        throw;
    }
    legs.enableControls();
    accounts.enableControls();
    // Runs after the controls are enabled again, so a failing commit cannot leave the grids
    // frozen.
    out.commit();
}

}  // namespace vt::ledger
