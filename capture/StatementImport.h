#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "BankBatchPosting.h"
#include "Date.h"
#include "Money.h"

namespace vt {
class Connection;
}

namespace vt::capture {

// The bank statement layouts the bank batch window reads: a comma-separated file saved from a bank's
// internet banking, one statement line a row.
enum class StatementLayout { Nedbank, FnbPersonal, FnbBusiness, Standard };

// One line of a statement file as text, with its line number in the file (counted from 1, blank lines
// included).
struct NumberedLine {
    int number = 0;
    QString text;
};

// The lines of a statement file: UTF-8, or Latin-1 when the bytes are not valid UTF-8; a byte-order mark at
// the start dropped, a CR before each LF dropped, and blank lines passed over (their numbers still count).
std::vector<NumberedLine> statementLines(const QByteArray& bytes);

// The file's text decoded as statementLines() decodes it, with its line breaks as they are.
QString decodeStatementText(const QByteArray& bytes);

// The line cut at every comma, with no regard to quotes. With a `maxFields` above 0 the line is cut into
// at most that many fields, the last holding the rest of the line, commas and all.
QStringList splitAtCommas(const QString& line, int maxFields = 0);

// The month of a month name as the Nedbank and FNB Personal layouts write it ("Jan" to "Dec", with the
// Afrikaans "Mei", "Okt", "Des", and for FNB Personal also "Mrt" and "Maa"), compared without regard to
// case; nullopt for a name the layout does not know.
std::optional<int> monthOfName(const QString& name, StatementLayout layout);

// The period of a month in a year whose first period is `firstMonth` (1 to 12): the first month is period
// 1, the month before it period 12.
int periodOfMonth(int month, int firstMonth);

// A statement line's amount from its field: every blank, "R" and double quote dropped, the rest read with
// "." as the decimal separator and rounded to four decimals; an empty rest is a zero amount when
// `emptyIsZero`. Nothing when it is not a number, or when the field holds a double quote that is not closed
// (a quoted amount that the comma split cut at its thousands separator).
std::optional<Money> statementAmount(const QString& field, bool emptyIsZero = false);

// A statement line as read: its line number in the file, its date, its description as the layout cuts it,
// and its amount with its sign (negative: money out of the bank).
struct StatementLine {
    int lineNumber = 0;
    Date date;
    QString description;
    Money amount;
};

// A line that cannot be read, with its line number and what is wrong with it.
class MalformedStatementLine : public std::runtime_error {
public:
    MalformedStatementLine(int line, const QString& what)
        : std::runtime_error(what.toStdString()), line_(line), what_(what) {}
    int line() const { return line_; }
    const QString& problem() const { return what_; }

private:
    int line_;
    QString what_;
};

// Reads every line the layout reads: Nedbank and FNB Personal every line, FNB Business every line after the
// first seven of the file, Standard every line whose second field is not "0". The FNB Personal layout takes
// its year from `year`. Throws MalformedStatementLine at the first line that cannot be read (too few fields,
// a day, month, year or amount that is not a number, an unknown month name, a date that does not exist);
// nothing is returned then, so a caller that writes only what this returns writes nothing for a bad file.
std::vector<StatementLine> readStatement(const std::vector<NumberedLine>& lines, StatementLayout layout,
                                         const QString& year = {});

// An import rule, a row of `rules2018`: statement lines whose description begins with `description`
// (without regard to case; an empty one begins every description) go to `account` and become `lines`
// batch lines.
struct ImportRule {
    QString description;
    std::string account;
    int64_t lines = 0;
};

// Where the batch lines of an import go and how they are numbered.
struct ImportTarget {
    std::string cashBook;
    int firstMonth = 1;        // the month of period 1
    std::string reference;     // the statement's reference: lines get "<reference>/<counter>"
};

// Turns the statement lines into batch lines, in the order of the statement. A description that begins
// with "600" names its account in its first seven characters and gives one line; otherwise every rule is
// tried in the order given and the last one that matches decides the account and the number of lines (no
// match: no account, one line). A line whose whole description is "OORGEDRA" or "OORGEBRING" (in any case)
// is passed over. Every other statement line counts, and its batch lines share the reference with its
// count; the first carries the amount, the others 0. A rule giving 0 lines or fewer drops the statement
// line but it still counts. Lines are reconciled, VAT code 0, a payment (Tipe 0) for a negative amount and
// a deposit (Tipe 1) for any other, with the absolute amount; descriptions are kept to 50 characters.
std::vector<BatchLine> importedBatchLines(const std::vector<StatementLine>& statement,
                                          const std::vector<ImportRule>& rules, const ImportTarget& target);

// Appends the imported lines to `Bondel` in one transaction: all of them or, when a write fails, none.
void storeImportedLines(Connection& db, const std::vector<BatchLine>& lines);

}  // namespace vt::capture
