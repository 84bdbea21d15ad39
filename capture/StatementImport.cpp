/*
 * Reads a bank's statement export and turns it into cash book batch lines. Raw bytes pass through
 * statementLines, which decodes and numbers them, then readStatement, which picks a reader by
 * layout, then importedBatchLines, which assigns accounts by rule, and last storeImportedLines,
 * which writes. The readers share small helpers that cut out fields and parse dates and amounts. A
 * line that cannot be read throws MalformedStatementLine with its number and ends the reading, so
 * a caller that follows this order has stored nothing by then.
 */
#include "StatementImport.h"

#include <QStringDecoder>
#include <algorithm>
#include <unordered_map>

#include "BatchLineStore.h"
#include "Connection.h"

namespace vt::capture {

namespace {

constexpr int kDescriptionWidth = 50;
// The FNB Business statement opens with its account details and headings.
constexpr int kFnbBusinessHeadingLines = 7;

QString fewerFields() { return QStringLiteral("it has fewer fields than the layout reads"); }

// Characters `from` to `from + count - 1` of `text`, counted from 1; shorter when the text ends first.
QString charactersAt(const QString& text, int from, int count) { return text.mid(from - 1, count); }

// A whole number as a date part is read: blanks before it allowed, then digits only.
std::optional<int> wholeNumber(const QString& text) {
    // "  7" gives 7, while empty text, blanks alone, a sign or a blank after the digits give
    // nullopt.
    int i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' ')) ++i;
    if (i == text.size()) return std::nullopt;
    int v = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        // Tested before the next digit is added, so `v` never passes 1000009 and the
        // multiplication cannot overflow an int.
        if (v > 100000) return std::nullopt;
        v = v * 10 + (c.unicode() - '0');
    }
    return v;
}

// `part` only names the piece in the message, so the user sees which part of the date failed.
int datePart(const QString& text, const char* part, int line) {
    const std::optional<int> v = wholeNumber(text);
    if (!v) throw MalformedStatementLine(line, QStringLiteral("the %1 \"%2\" is not a number").arg(part, text));
    return *v;
}

// Field `n` (from 1) of a line whose fields each end at the next comma; the last runs to the end of the
// line. With `commaAfter` the field must be followed by a comma.
QString fieldOf(const QString& line, int n, int lineNumber, bool commaAfter = false) {
    // For "a,b,c" and field 2, `start` moves to 2 and `end` is 3, which gives "b". A missing comma
    // on the way means the line is too short.
    qsizetype start = 0;
    for (int k = 1; k < n; ++k) {
        const qsizetype comma = line.indexOf(QLatin1Char(','), start);
        if (comma < 0) throw MalformedStatementLine(lineNumber, fewerFields());
        start = comma + 1;
    }
    const qsizetype end = line.indexOf(QLatin1Char(','), start);
    if (end < 0) {
        // Lets a layout insist that more follows the field, so a line cut off inside it is refused
        // instead of read as complete.
        if (commaAfter)
            throw MalformedStatementLine(lineNumber, QStringLiteral("field %1 is not followed by a comma").arg(n));
        return line.mid(start);
    }
    return line.mid(start, end - start);
}

// Everything after the `n`th comma.
QString afterComma(const QString& line, int n, int lineNumber) {
    // Later commas stay in the result: "a,b,c,d,e" with 3 gives "d,e".
    qsizetype start = 0;
    for (int k = 0; k < n; ++k) {
        const qsizetype comma = line.indexOf(QLatin1Char(','), start);
        if (comma < 0) throw MalformedStatementLine(lineNumber, fewerFields());
        start = comma + 1;
    }
    return line.mid(start);
}

// Catches parts that are numbers but make no date, such as 31 February; the message pads them, as
// in 2023/02/31.
Date dateOf(int year, int month, int day, int line) {
    const std::optional<Date> d = Date::fromYmd(year, month, day);
    if (!d)
        throw MalformedStatementLine(line, QStringLiteral("the date %1/%2/%3 does not exist")
                                               .arg(year, 4, 10, QLatin1Char('0'))
                                               .arg(month, 2, 10, QLatin1Char('0'))
                                               .arg(day, 2, 10, QLatin1Char('0')));
    return *d;
}

// A date written year first: the year in its first four characters, the month and the day two characters
// each from where the layout puts them.
Date yearFirstDate(const QString& date, int monthAt, int dayAt, int line) {
    // Positions count from 1. "2024/03/15" is read with the month at 6 and the day at 9,
    // "20240315" with 5 and 7. Whatever stands between the parts is not checked.
    const int year = datePart(charactersAt(date, 1, 4), "year", line);
    const int month = datePart(charactersAt(date, monthAt, 2), "month", line);
    const int day = datePart(charactersAt(date, dayAt, 2), "day", line);
    return dateOf(year, month, day, line);
}

// The layout goes along because some month names are accepted in one layout only.
int monthNamed(const QString& name, StatementLayout layout, int line) {
    const std::optional<int> m = monthOfName(name, layout);
    if (!m) throw MalformedStatementLine(line, QStringLiteral("\"%1\" is not a month name").arg(name));
    return *m;
}

Money amountOf(const QString& field, int line, bool emptyIsZero) {
    // statementAmount refuses an odd number of quotes too; testing it here first gives that case
    // its own message.
    if (field.count(QLatin1Char('"')) % 2 != 0)
        throw MalformedStatementLine(line, QStringLiteral("the amount %1 holds a double quote that is not closed")
                                               .arg(field));
    const std::optional<Money> m = statementAmount(field, emptyIsZero);
    if (!m) throw MalformedStatementLine(line, QStringLiteral("the amount \"%1\" is not a number").arg(field));
    return *m;
}

// The date has its day at 1, a month name at 4 and a two-digit year at 8, so "05 Mar 24" becomes 5
// March 2024. The amount must be followed by a comma, and an empty amount counts as zero in this
// layout alone.
StatementLine readNedbank(const NumberedLine& l) {
    const QString date = fieldOf(l.text, 1, l.number);
    const QString description = fieldOf(l.text, 2, l.number);
    const QString amount = fieldOf(l.text, 3, l.number, true);
    const int day = datePart(charactersAt(date, 1, 2), "day", l.number);
    const int month = monthNamed(charactersAt(date, 4, 3), StatementLayout::Nedbank, l.number);
    const int year = datePart(charactersAt(date, 8, 2), "year", l.number) + 2000;
    const Date d = dateOf(year, month, day, l.number);
    return {l.number, d, description, amountOf(amount, l.number, true)};
}

// The date field carries no year, so the caller supplies it. Its first character is skipped: the
// day stands at 2 and the month name at 5, as in a quoted "05 Mar". Seven fields are needed
// because the amount is the seventh.
StatementLine readFnbPersonal(const NumberedLine& l, const QString& yearText) {
    const QStringList f = splitAtCommas(l.text, 9);
    if (f.size() < 7) throw MalformedStatementLine(l.number, fewerFields());
    const int day = datePart(charactersAt(f[2], 2, 2), "day", l.number);
    const int month = monthNamed(charactersAt(f[2], 5, 3), StatementLayout::FnbPersonal, l.number);
    const int year = datePart(yearText.trimmed(), "year", l.number);
    const Date d = dateOf(year, month, day, l.number);
    // The description is quoted in this layout: its first and last characters are the quotes.
    const QString description = f[3].size() > 2 ? f[3].mid(1, f[3].size() - 2) : QString();
    return {l.number, d, description, amountOf(f[6], l.number, false)};
}

// The third field is skipped. The description is all that follows the third comma, so it may hold
// commas itself.
StatementLine readFnbBusiness(const NumberedLine& l) {
    const QString date = fieldOf(l.text, 1, l.number);
    const QString amount = fieldOf(l.text, 2, l.number);
    const QString description = afterComma(l.text, 3, l.number);
    const Date d = yearFirstDate(date, 6, 9, l.number);
    return {l.number, d, description, amountOf(amount, l.number, false)};
}

// Uses the second, fourth and sixth fields, with the date written without separators.
StatementLine readStandard(const NumberedLine& l) {
    const QString date = fieldOf(l.text, 2, l.number);
    const QString amount = fieldOf(l.text, 4, l.number);
    const QString description = fieldOf(l.text, 6, l.number);
    const Date d = yearFirstDate(date, 5, 7, l.number);
    return {l.number, d, description, amountOf(amount, l.number, false)};
}

// The whole description must match, in any case; a longer text that merely begins with one of
// these words is kept.
bool passedOver(const QString& description) {
    const QString upper = description.toUpper();
    return upper == QLatin1String("OORGEDRA") || upper == QLatin1String("OORGEBRING");
}

}  // namespace

QString decodeStatementText(const QByteArray& raw) {
    QByteArray bytes = raw;
    // The byte order mark is removed first, so it cannot end up in the first field.
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // One invalid sequence makes the whole text be read again as Latin-1, which has a character
    // for each byte. A lone byte E9 thus becomes "é" instead of a replacement character.
    if (utf8.hasError()) text = QString::fromLatin1(bytes);
    return text;
}

std::vector<NumberedLine> statementLines(const QByteArray& bytes) {
    const QString text = decodeStatementText(bytes);
    std::vector<NumberedLine> out;
    int number = 0;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0) end = text.size();
        QString line = text.mid(start, end - start);
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        ++number;
        if (!line.trimmed().isEmpty()) out.push_back({number, line});
        start = end + 1;
    }
    return out;
}

// With a limit, the last field takes the rest: "a,b,c,d" and 3 give "a", "b" and "c,d". Zero or
// less means no limit. An empty line gives one empty field, and quotes do not protect a comma.
QStringList splitAtCommas(const QString& line, int maxFields) {
    QStringList out;
    qsizetype start = 0;
    while (true) {
        if (maxFields > 0 && out.size() == maxFields - 1) {
            out << line.mid(start);
            break;
        }
        const qsizetype comma = line.indexOf(QLatin1Char(','), start);
        if (comma < 0) {
            out << line.mid(start);
            break;
        }
        out << line.mid(start, comma - start);
        start = comma + 1;
    }
    return out;
}

std::optional<int> monthOfName(const QString& name, StatementLayout layout) {
    struct Name {
        const char* text;
        int month;
        // Set for spellings that the Nedbank layout does not accept.
        bool fnbPersonalOnly;
    };
    static const Name names[] = {
        {"Jan", 1, false}, {"Feb", 2, false}, {"Mar", 3, false}, {"Mrt", 3, true},  {"Maa", 3, true},
        {"Apr", 4, false}, {"Mei", 5, false}, {"May", 5, false}, {"Jun", 6, false}, {"Jul", 7, false},
        {"Aug", 8, false}, {"Sep", 9, false}, {"Okt", 10, false}, {"Oct", 10, false}, {"Nov", 11, false},
        {"Des", 12, false}, {"Dec", 12, false},
    };
    // The other layouts write months as digits, so no name is valid there.
    if (layout != StatementLayout::Nedbank && layout != StatementLayout::FnbPersonal) return std::nullopt;
    for (const Name& n : names) {
        if (n.fnbPersonalOnly && layout != StatementLayout::FnbPersonal) continue;
        if (name.compare(QLatin1String(n.text), Qt::CaseInsensitive) == 0) return n.month;
    }
    return std::nullopt;
}

// Both months run from 1 to 12, and so does the result. With a year starting in March, March gives
// 3 - 3 + 1 = 1 and February 2 - 3 + 13 = 12.
int periodOfMonth(int month, int firstMonth) {
    return month >= firstMonth ? month - firstMonth + 1 : month - firstMonth + 13;
}

// Blanks, capital R and quotes are dropped wherever they stand, so a quoted "R 1 234.50" is parsed
// as 1234.50 and "-R50.00" as -50.00. When nothing is left, `emptyIsZero` decides between zero and
// nullopt.
std::optional<Money> statementAmount(const QString& field, bool emptyIsZero) {
    if (field.count(QLatin1Char('"')) % 2 != 0) return std::nullopt;
    QString cleaned;
    cleaned.reserve(field.size());
    for (QChar c : field)
        if (c != QLatin1Char(' ') && c != QLatin1Char('R') && c != QLatin1Char('"')) cleaned.append(c);
    if (cleaned.isEmpty()) return emptyIsZero ? std::optional<Money>(Money()) : std::nullopt;
    // Other characters, such as a no-break space, are refused here before the text is handed on as
    // UTF-8 bytes.
    for (QChar c : cleaned)
        if (c.unicode() > 127) return std::nullopt;
    return Money::parse(cleaned.toStdString());
}

std::vector<StatementLine> readStatement(const std::vector<NumberedLine>& lines, StatementLayout layout,
                                         const QString& year) {
    std::vector<StatementLine> out;
    out.reserve(lines.size());
    for (const NumberedLine& l : lines) {
        switch (layout) {
            case StatementLayout::Nedbank: out.push_back(readNedbank(l)); break;
            case StatementLayout::FnbPersonal: out.push_back(readFnbPersonal(l, year)); break;
            case StatementLayout::FnbBusiness:
                if (l.number > kFnbBusinessHeadingLines) out.push_back(readFnbBusiness(l));
                break;
            case StatementLayout::Standard: {
                // A row whose second field is exactly "0" is passed over before its date is read,
                // as "0" would fail as a date. A row without a comma still goes to readStandard,
                // which reports it as too short.
                const qsizetype first = l.text.indexOf(QLatin1Char(','));
                if (first >= 0) {
                    const qsizetype second = l.text.indexOf(QLatin1Char(','), first + 1);
                    const QString field2 = l.text.mid(first + 1, second < 0 ? -1 : second - first - 1);
                    if (field2 == QLatin1String("0")) break;
                }
                out.push_back(readStandard(l));
                break;
            }
        }
    }
    return out;
}

namespace {

// The rules as the matching uses them: which rule is the last, in the order given, of each text (case
// folded), and the lengths those texts come in. A description is matched by looking up its own beginnings
// of those lengths, so that a long statement costs a few look-ups a line, however many rules there are.
class RuleIndex {
public:
    explicit RuleIndex(const std::vector<ImportRule>& rules) {
        for (size_t i = 0; i < rules.size(); ++i) {
            const QString key = rules[i].description.toCaseFolded();
            // Overwriting leaves the highest position for texts that differ only in case, while
            // each length is listed once.
            last_[key] = i;
            if (std::find(lengths_.begin(), lengths_.end(), key.size()) == lengths_.end()) lengths_.push_back(key.size());
        }
    }
    // The last rule that matches, or nullopt.
    std::optional<size_t> match(const QString& description) const {
        if (last_.empty()) return std::nullopt;
        const QString folded = description.toCaseFolded();
        std::optional<size_t> found;
        // The order of the lengths does not matter, as the highest rule position wins and not the
        // longest text. With rules "BANK FEE" and then "BANK", "Bank fee May" matches both and
        // gets the second. A rule with empty text matches every description.
        for (qsizetype n : lengths_) {
            if (n > folded.size()) continue;
            const auto it = last_.find(QStringView(folded).left(n).toString());
            if (it != last_.end() && (!found || it->second > *found)) found = it->second;
        }
        return found;
    }

private:
    std::unordered_map<QString, size_t> last_;
    std::vector<qsizetype> lengths_;
};

}  // namespace

std::vector<BatchLine> importedBatchLines(const std::vector<StatementLine>& statement,
                                          const std::vector<ImportRule>& rules, const ImportTarget& target) {
    std::vector<BatchLine> out;
    out.reserve(statement.size());
    const RuleIndex index(rules);
    // Numbers the statement lines that are kept, and so becomes part of their references.
    int64_t counter = 0;
    for (const StatementLine& s : statement) {
        std::string account;
        int64_t count = 1;
        // Such a description names its account itself: "600/123 Smith" gives "600/123" and the
        // rules are not consulted. When no rule matches either, the account stays empty and one
        // line is made.
        if (s.description.startsWith(QLatin1String("600"))) {
            account = s.description.left(7).toStdString();
        } else if (const std::optional<size_t> rule = index.match(s.description)) {
            account = rules[*rule].account;
            count = rules[*rule].lines;
        }
        // Skipped before the counter moves, so the reference numbers have no gaps.
        if (passedOver(s.description)) continue;
        ++counter;
        // A negative amount goes to page 0 with its sign removed; zero and positive amounts go to
        // page 1.
        const bool payment = s.amount.units() < 0;
        const Money amount = payment ? Money::fromUnits(-s.amount.units()) : s.amount;
        // All the batch lines made from one statement line share this reference: with "BS7" as the
        // target's, the third kept line gets "BS7/3".
        const std::string reference = target.reference + "/" + std::to_string(counter);
        // Cut while still a QString, so the width counts its characters and not UTF-8 bytes.
        const std::string description = s.description.left(kDescriptionWidth).toStdString();
        for (int64_t k = 0; k < count; ++k) {
            BatchLine b;
            b.cashBook = target.cashBook;
            b.account = account;
            b.period = periodOfMonth(s.date.month(), target.firstMonth);
            b.date = s.date;
            b.description = description;
            b.vatCode = 0;
            b.recon = true;
            b.reference = reference;
            b.page = payment ? 0 : 1;
            // Only the first line carries the amount, so a rule asking for three lines gives the
            // full amount, zero and zero, and the total still equals the statement's.
            b.inclusive = k == 0 ? amount : Money();
            out.push_back(std::move(b));
        }
    }
    return out;
}

// One transaction covers the whole import: an exception from the append skips the commit, so a
// statement is not left half stored.
void storeImportedLines(Connection& db, const std::vector<BatchLine>& lines) {
    Transaction t(db);
    appendBatchLines(db, lines);
    t.commit();
}

}  // namespace vt::capture
