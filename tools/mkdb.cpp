// vt_mkdb <output folder>
//
// Writes the two databases the program folder needs, both from the one description of the year tables:
//   VelkorTellixDataFile.db  the template: every year table plus the starting rows of a new company-year
//                            (chart of accounts, VAT codes, periods, one company row);
//   Empty.db                 the scratch ledger the year-end close renumbers the legs through.
// Each file is written under a temporary name and renamed into place, so an interrupted build never
// leaves a half-written database where the program would pick it up.

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "Schema.h"

namespace fs = std::filesystem;

namespace {

class Db {
public:
    explicit Db(const fs::path& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw std::runtime_error("cannot create " + path.string() + ": " + msg);
        }
    }
    ~Db() { sqlite3_close(db_); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    void exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::string msg = err ? err : "unknown error";
            sqlite3_free(err);
            throw std::runtime_error(msg + " in: " + sql);
        }
    }

    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// One prepared INSERT, bound and stepped once per row.
class Insert {
public:
    Insert(Db& db, const std::string& table, std::initializer_list<const char*> columns) : db_(db) {
        std::string sql = "INSERT INTO " + vt::quoteIdent(table) + " (";
        std::string marks;
        for (const char* c : columns) {
            if (!marks.empty()) { sql += ", "; marks += ", "; }
            sql += vt::quoteIdent(c);
            marks += "?";
        }
        sql += ") VALUES (" + marks + ")";
        if (sqlite3_prepare_v2(db.handle(), sql.c_str(), -1, &st_, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sqlite3_errmsg(db.handle())) + " in: " + sql);
    }
    ~Insert() { sqlite3_finalize(st_); }
    Insert(const Insert&) = delete;
    Insert& operator=(const Insert&) = delete;

    Insert& text(int i, const std::string& v) {
        sqlite3_bind_text(st_, i, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Insert& integer(int i, int v) { sqlite3_bind_int(st_, i, v); return *this; }
    Insert& real(int i, double v) { sqlite3_bind_double(st_, i, v); return *this; }

    void run() {
        if (sqlite3_step(st_) != SQLITE_DONE)
            throw std::runtime_error(std::string("insert failed: ") + sqlite3_errmsg(db_.handle()));
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }

private:
    Db& db_;
    sqlite3_stmt* st_ = nullptr;
};

struct Account {
    const char* number;
    const char* name;
};

// The starting chart of accounts. Every sub-account's group has its head account, so the roll-up has a
// row to put each group's total on. 801/000 is not here: the invoice setup adds it only when the user
// chooses payment-basis VAT.
const Account kAccounts[] = {
    {"100/000", "Sales"},
    {"100/001", "Sales of goods"},
    {"100/002", "Sales of services"},
    {"100/003", "Sales returns"},
    {"200/000", "Cost of sales"},
    {"200/001", "Purchases"},
    {"200/002", "Carriage inwards"},
    {"200/003", "Stock adjustment"},
    {"300/000", "Other income"},
    {"300/001", "Interest received"},
    {"300/002", "Discount received"},
    {"400/000", "Expenses"},
    {"400/001", "Accounting fees"},
    {"400/002", "Advertising"},
    {"400/003", "Bank charges"},
    {"400/004", "Depreciation"},
    {"400/005", "Insurance"},
    {"400/006", "Interest paid"},
    {"400/007", "Motor vehicle expenses"},
    {"400/008", "Rent paid"},
    {"400/009", "Repairs and maintenance"},
    {"400/010", "Salaries and wages"},
    {"400/011", "Stationery and printing"},
    {"400/012", "Telephone and internet"},
    {"400/013", "Water and electricity"},
    {"400/014", "Sundry expenses"},
    {"500/000", "Profit"},
    {"500/001", "Profit generated"},
    {"500/002", "Profit brought over"},
    {"501/000", "Retained profit"},
    {"510/000", "Owner's equity"},
    {"510/001", "Capital"},
    {"510/002", "Drawings"},
    {"520/000", "Long-term loans"},
    {"520/001", "Bank loan"},
    {"550/000", "Fixed assets"},
    {"550/001", "Land and buildings"},
    {"550/002", "Vehicles"},
    {"550/003", "Furniture and equipment"},
    {"550/004", "Computer equipment"},
    {"550/005", "Accumulated depreciation"},
    {"560/000", "Inventory"},
    {"600/000", "Debtors control"},
    {"600/001", "Customer A"},
    {"600/002", "Customer B"},
    {"600/003", "Customer C"},
    {"700/000", "Creditors control"},
    {"700/001", "Supplier A"},
    {"700/002", "Supplier B"},
    {"700/003", "Supplier C"},
    {"800/000", "VAT control"},
    {"900/000", "Cash books"},
    {"900/001", "Bank"},
    {"900/002", "Petty cash"},
};

struct VatCode {
    int code;
    const char* description;
    double percent;
};

const VatCode kVatCodes[] = {
    {0, "Zero rated", 0.0},
    {1, "Standard rate", 15.0},
    {2, "Exempt", 0.0},
    {3, "Capital goods", 15.0},
};

// The template's financial year runs from March to February; period 0 is the twelve months before it.
constexpr int kFirstYear = 2024;
constexpr int kFirstMonth = 3;

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

std::string isoDate(int y, int m, int d) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

void writePeriods(Db& db) {
    Insert ins(db, "Periodes", {"PeriodeNr", "BeginDatum", "EindDatum"});
    // Period 0: first day of the start month a year earlier up to the day before period 1.
    int endY = kFirstMonth == 1 ? kFirstYear - 1 : kFirstYear;
    int endM = kFirstMonth == 1 ? 12 : kFirstMonth - 1;
    ins.integer(1, 0)
        .text(2, isoDate(kFirstYear - 1, kFirstMonth, 1))
        .text(3, isoDate(endY, endM, daysInMonth(endY, endM)))
        .run();
    int y = kFirstYear, m = kFirstMonth;
    for (int n = 1; n <= 12; ++n) {
        ins.integer(1, n).text(2, isoDate(y, m, 1)).text(3, isoDate(y, m, daysInMonth(y, m))).run();
        if (++m > 12) { m = 1; ++y; }
    }
}

void writeTemplateRows(Db& db) {
    {
        Insert ins(db, "Kodelys", {"GBRek", "Rekening"});
        for (const Account& a : kAccounts) ins.text(1, a.number).text(2, a.name).run();
    }
    {
        Insert ins(db, "BTWTipes", {"BTWKode", "Beskrywing", "Persentasie"});
        for (const VatCode& v : kVatCodes) ins.integer(1, v.code).text(2, v.description).real(3, v.percent).run();
    }
    writePeriods(db);
    {
        // The one company row; everything but the placeholder name is left for the user, and the password
        // (Magtigingsnr) stays NULL so that a new year opens without one.
        Insert ins(db, "Firma", {"Naam"});
        ins.text(1, "Company name").run();
    }
}

void removeWithJournal(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
    fs::remove(fs::path(p.string() + "-journal"), ec);
}

template <class Fill>
void writeDatabase(const fs::path& target, Fill fill) {
    fs::path tmp = target.string() + ".tmp";
    removeWithJournal(tmp);
    {
        Db db(tmp);
        // The rollback journal, never WAL: a year folder copied or zipped while open must be consistent,
        // and a copy of this file is a new year.
        db.exec("PRAGMA journal_mode=DELETE");
        db.exec("BEGIN");
        fill(db);
        db.exec("COMMIT");
    }
    fs::rename(tmp, target);
}

void writeTemplate(const fs::path& target) {
    writeDatabase(target, [](Db& db) {
        for (const vt::TableDef& t : vt::yearTables()) db.exec(vt::createTableSql(t));
        for (const vt::IndexDef& i : vt::yearIndexes()) db.exec(vt::createIndexSql(i));
        writeTemplateRows(db);
    });
}

// The year-end close appends every leg of the new year into this table, empties the year's own ledger and
// appends the legs back; it copies the columns GBRek to Kontrole only, so FaktuurLocation is left out.
// Nr is kept as the auto-number key: the ledger's description keys Transaksies by Nr wherever it is
// opened, so the copy then behaves like the year's own ledger (rows keyed and read back in append order),
// and its sequence row is there to be reset like the year's.
void writeEmpty(const fs::path& target) {
    writeDatabase(target, [](Db& db) {
        const vt::TableDef* ledger = vt::findYearTable("Transaksies");
        if (!ledger) throw std::runtime_error("no Transaksies in the year tables");
        vt::TableDef copy{ledger->name, {}};
        for (const vt::ColumnDef& c : ledger->columns) {
            copy.columns.push_back(c);
            if (vt::equalsNoCase(c.name, "Kontrole")) break;
        }
        db.exec(vt::createTableSql(copy));
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    try {
        fs::path out(argv[1]);
        fs::create_directories(out);
        writeTemplate(out / "VelkorTellixDataFile.db");
        writeEmpty(out / "Empty.db");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vt_mkdb: %s\n", e.what());
        return 1;
    }
    return 0;
}
