/*
 * Builds a synthetic bookkeeping year as an SQLite file from a YearSpec and its seed. generateYear
 * first makes the chart of accounts and the thirteen periods in memory, then opens a scratch file
 * and fills the tables inside one transaction: setup rows, ledger legs, documents, cost rows,
 * detail rows and cash-flow rows. The order matters, because budgets update account rows that must
 * exist and the detail and cash-flow writers read the finished ledger back. Accounts are passed
 * around as indexes into the chart, and amounts as integers of 0.0001, so that entries balance
 * without rounding drift. Random draws come from seeded streams, so adding, removing or reordering
 * a draw changes what follows it in that stream.
 */
#include "YearGenerator.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "Date.h"
#include "Schema.h"

namespace fs = std::filesystem;

namespace vt {

namespace {

// splitmix64: small, fast, and the same on every compiler and standard library, so one seed gives the
// same year everywhere (the distributions of <random> are not specified bit for bit).
class Rng {
public:
    // The multiplier is odd, so different seeds give different starting states, and the added
    // constant keeps seed 0 from starting at state 0.
    explicit Rng(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 0x243F6A8885A308D3ull) {}
    // The state moves by a fixed odd step and is only mixed on the way out, so it passes through
    // all 2^64 values before repeating. The arithmetic relies on unsigned wrap-around.
    uint64_t next() {
        uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [lo, hi].
    int64_t range(int64_t lo, int64_t hi) {
        // Takes the high 64 bits of the 128-bit product next() * span, which is below span for any
        // draw. For range(0, 2) the span is 3 and the high half is 0, 1 or 2. hi must not be below
        // lo. One draw is used per call, with no retry loop.
        const uint64_t span = static_cast<uint64_t>(hi - lo) + 1;
        return lo + static_cast<int64_t>((static_cast<unsigned __int128>(next()) * span) >> 64);
    }
    // The top 53 bits fill a double's precision exactly, so the result lies in [0, 1) and never
    // reaches 1. Hence chance(1.0) always holds and chance(0.0) never does, which the `whole`
    // argument of money() uses.
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    // Takes a draw even when p is 0 or 1, so the position in the stream does not depend on the
    // probability.
    bool chance(double p) { return unit() < p; }
    // The vector must not be empty, as there would be no index to return. The result refers into
    // the vector, so it is valid only while the vector does not grow.
    template <class T>
    const T& pick(const std::vector<T>& v) { return v[static_cast<size_t>(range(0, static_cast<int64_t>(v.size()) - 1))]; }

private:
    uint64_t s_;
};

constexpr int64_t kUnits = 10000;  // money is held in 0.0001 units
constexpr int kVatRate = 15;       // the rate of VAT code 1

// Rounded half away from zero, as the money columns round; amounts here are never negative.
int64_t exclusiveOf(int64_t inclusive, int rate) {
    // A shortcut: at rate 0 the formula below gives the same amount back.
    if (rate == 0) return inclusive;
    // Numerator and denominator are doubled so that half the divisor can be added in integers. 100
    // units at 15 % give (20000 + 115) / 230 = 87, the rounding of 86.96, and 115.00 (1,150,000
    // units) gives exactly 1,000,000.
    return (inclusive * 200 + (100 + rate)) / (2 * (100 + rate));
}

// An account as kept in memory. The rest of the code refers to it by its index in Chart::all and
// writes `no` into the tables as the key.
struct Account {
    std::string no;
    std::string name;
    bool vat = true;  // purchases and sales on it carry VAT code 1; false: code 0 (wages, bank charges)
};

// The income-statement groups: a head account and the names its sub-accounts cycle through. A leading
// '*' marks an account whose amounts carry no VAT.
struct GroupSeed {
    int group;
    const char* head;
    char role;  // 'S' sales, 'O' other income, 'C' cost of sales, 'E' expenses
    std::vector<const char*> subs;
};

const std::vector<GroupSeed>& incomeGroups() {
    // The first name of groups 110, 300 and 370 has a fixed job: buildChart takes the first
    // sub-account of these groups as the interest, salaries and depreciation account. Putting
    // another name first there would move those postings to it.
    static const std::vector<GroupSeed> g = {
        {100, "Sales", 'S',
         {"Sales - Hardware", "Sales - Timber", "Sales - Paint", "Sales - Plumbing", "Sales - Electrical",
          "Sales - Garden", "Sales - Tools", "Sales - Services", "Sales - Deliveries", "Sales - Repairs"}},
        {110, "Other income", 'O',
         {"*Interest received", "Rent received", "Commission received", "Discount received", "*Insurance claims"}},
        {200, "Cost of sales", 'C',
         {"Purchases - Hardware", "Purchases - Timber", "Purchases - Paint", "Purchases - Plumbing",
          "Purchases - Electrical", "Freight inward", "Packaging materials"}},
        {300, "Staff costs", 'E',
         {"*Salaries", "*Wages", "*UIF contributions", "*Skills development levy", "Staff welfare",
          "Staff training"}},
        {310, "Premises", 'E',
         {"Rent paid", "Electricity and water", "*Rates and taxes", "Cleaning", "Security", "Repairs to buildings"}},
        {320, "Vehicles", 'E', {"Fuel and oil", "Vehicle repairs", "*Vehicle licences", "Tyres", "Tracking fees"}},
        {330, "Office", 'E',
         {"Stationery", "Printing", "Telephone", "Internet", "Postage and courier", "Computer expenses",
          "Software licences"}},
        {340, "Professional fees", 'E', {"Accounting fees", "Legal fees", "Consulting fees", "Audit fees"}},
        {350, "Finance costs", 'E', {"*Bank charges", "*Interest paid", "*Card machine fees"}},
        {360, "Marketing", 'E', {"Advertising", "Entertainment", "*Donations", "Subscriptions", "Promotions"}},
        {370, "Other expenses", 'E',
         {"*Depreciation", "*Insurance", "Repairs and maintenance", "Travel", "Protective clothing",
          "Sundry expenses", "Small tools"}},
    };
    return g;
}

// Forty surnames and the twenty trades below give 800 different debtor names. buildChart divides
// by a literal 40 to step the trade, so a change in the length of this list has to be made there
// too.
const std::vector<std::string> kSurnames = {
    "Botha", "Naidoo", "van der Merwe", "Dlamini", "Pillay", "Smith", "Nkosi", "Pretorius", "Mokoena", "Jacobs",
    "du Plessis", "Khumalo", "Venter", "Mthembu", "Govender", "Coetzee", "Ndlovu", "Steyn", "Williams", "Zulu",
    "Fourie", "Sithole", "le Roux", "Moodley", "Kruger", "Mahlangu", "Nel", "Baloyi", "Swart", "Ferreira",
    "Maseko", "Erasmus", "Joubert", "Petersen", "Mabaso", "Olivier", "Hendricks", "Radebe", "Viljoen", "Cele"};
const std::vector<std::string> kCustomerTrades = {
    " Builders", " Construction", " Plumbing", " Electrical", " Renovations", " Properties", " Roofing",
    " Projects", " Paving", " & Sons", " Joinery", " Farms", " Trust", " Holdings", " Trading", " Developers",
    " Maintenance", " Landscaping", " Painters", " Contractors"};
// Twenty names, fifteen trades and four forms give 1,200 combinations, more than the 999 creditors
// a chart can hold. The divisors 20 and 300 in buildChart are the length of this list and the
// product of the first two.
const std::vector<std::string> kSupplierNames = {
    "Apex", "Cape", "Highveld", "Summit", "Karoo", "Union", "Metro", "Delta", "Pioneer", "Atlas",
    "Coastal", "Sterling", "Vaal", "Lowveld", "Trident", "Eagle", "Boland", "Orion", "Zenith", "Protea"};
const std::vector<std::string> kSupplierTrades = {
    " Steel", " Timber Supplies", " Paints", " Hardware Wholesale", " Electrical Supplies", " Plumbing Supplies",
    " Logistics", " Fuel", " Cement", " Glass", " Fasteners", " Tools", " Office Supplies", " Security",
    " Telecoms"};
const std::vector<std::string> kSupplierForms = {"", " (Pty) Ltd", " CC", " Group"};
const std::vector<std::string> kVendors = {
    "Engen Rivonia", "Builders Warehouse", "Takealot order", "Makro Woodmead", "Telkom account",
    "City of Tshwane", "Eskom prepaid", "Vodacom contract", "Postnet Menlyn", "Checkers Hyper",
    "Shell Garsfontein", "Game Centurion", "Incredible Connection", "Pick n Pay", "Sasol Lynnwood"};
const std::vector<std::string> kProducts = {
    "roof sheeting", "timber trusses", "PVC pipes", "paint (20 L)", "cement (50 kg)", "door frames",
    "cable and fittings", "garden tools", "floor tiles", "steel mesh", "geysers", "window frames"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The limit counts bytes, which equals characters here because the texts in these lists are plain
// ASCII. Trailing spaces go even from a text that was short enough, so a cut just after a word
// leaves no blank at the end.
std::string clip(std::string s, size_t n) {
    if (s.size() > n) s.resize(n);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// "name suffix" in at most n characters: the name gives way, at a word, so that the suffix (a month)
// stays whole.
std::string withSuffix(const std::string& name, const std::string& suffix, size_t n) {
    // n must be more than the suffix length plus one, since the subtraction below is unsigned and
    // would wrap. The callers pass 30 with a suffix such as "Mar 2024" of 8 characters, which
    // leaves 21 for the name.
    if (name.size() + 1 + suffix.size() <= n) return name + " " + suffix;
    std::string head = name.substr(0, n - suffix.size() - 1);
    const size_t cut = head.find_last_of(' ');
    // If the first dropped character is a space, the head already ends on a whole word; otherwise
    // it goes back to the last space. "Purchases - Electrical" is cut to "Purchases - Electrica",
    // then to "Purchases -", and the loop below strips the dash, giving "Purchases Mar 2024". The
    // index is valid because the name is longer than the head once the early return has been
    // passed.
    if (name[head.size()] != ' ' && cut != std::string::npos && cut > 0) head.resize(cut);
    while (!head.empty() && (head.back() == ' ' || head.back() == '-')) head.pop_back();
    return head + " " + suffix;
}

// `digits` is a minimum width: padded("INV", 7, 4) gives "INV0007", while 12345 gives "INV12345"
// with nothing cut off.
std::string padded(const char* prefix, long long n, int digits) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%0*lld", prefix, digits, n);
    return buf;
}

// Three digits on both sides of the slash make text order the same as number order for values
// below 1000. 110 and 3 give "110/003". The SQL in writeDetails also depends on this layout,
// taking the group from characters 1 to 3 and the sub-account from character 5 on.
std::string accountNo(int group, int sub) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%03d/%03d", group, sub);
    return buf;
}

// The chart of accounts and the roles the entries draw on (indexes into `all`).
struct Chart {
    // Accounts are only appended, so an index handed out by add() stays right while the vector
    // grows, where a pointer or reference would not.
    std::vector<Account> all;
    std::vector<int> sales, otherIncome, purchases, expenses, debtors, creditors;
    std::vector<int> supplierAccount;  // per creditor: the account its invoices are booked to
    // These single roles are indexes too, with -1 until buildChart has added the account. They
    // must be set before any entry is written, because the writer converts them to size_t without
    // a check.
    int bank = -1, petty = -1, vat = -1, profitGenerated = -1, profitBroughtOver = -1, capital = -1, loan = -1;
    int vehicles = -1, vehiclesDep = -1, equipment = -1, equipmentDep = -1, furniture = -1, inventory = -1;
    int accruals = -1, paye = -1, depreciation = -1, salaries = -1, interestReceived = -1;

    // Returns the index of the new account, which the caller keeps as a role or puts in one of the
    // lists. The flag has an effect only for income-statement accounts; lines on debtors and
    // creditors switch VAT off in their call to vatEntry.
    int add(std::string no, std::string name, bool vat = true) {
        all.push_back({std::move(no), std::move(name), vat});
        return static_cast<int>(all.size()) - 1;
    }
};

// Must equal the number of fixed add() calls in buildChart from 500/000 to 900/002, including the
// control accounts 600/000 and 700/000. If an account is added there and not counted here, the
// chart no longer has the requested size.
constexpr int kFixedAccounts = 24;  // the balance-sheet accounts below, without debtors and creditors

// Splits the requested number of accounts into fixed accounts, group heads, income-statement
// sub-accounts, debtors and creditors, then adds them group by group. The random stream is used
// only to tie creditors to the accounts they supply.
Chart buildChart(int accounts, Rng& rng) {
    const auto& groups = incomeGroups();
    const int heads = static_cast<int>(groups.size());
    const int minimum = kFixedAccounts + 2 * heads + 2;
    if (accounts < minimum)
        throw std::invalid_argument("a generated year needs at least " + std::to_string(minimum) + " accounts");

    Chart c;
    const int rest = accounts - kFixedAccounts - heads;
    // At least one sub-account per group head, since the interest, salaries and depreciation roles
    // are each taken from a group's first sub-account. For 1000 accounts, rest is 1000 - 24 - 11 =
    // 965, which gives 289 income-statement sub-accounts, 241 creditors and 435 debtors.
    const int incomeSubs = std::max(heads, rest * 30 / 100);
    int creditorSubs = std::max(1, rest * 25 / 100);
    int debtorSubs = rest - incomeSubs - creditorSubs;
    // A chart too big for 999 debtors and 999 creditors keeps 999 of each; the accounts over them become
    // expense accounts in further groups from 400 on, each a head and up to 999 sub-accounts.
    int further = std::max(0, debtorSubs - 999) + std::max(0, creditorSubs - 999);
    debtorSubs = std::min(debtorSubs, 999);
    creditorSubs = std::min(creditorSubs, 999);
    // A further group takes 1000 numbers with its head, so 100 of them fill 400 to 499. One more
    // would run into 500/000, the profit and loss account.
    if (further > 100 * 1000)
        throw std::invalid_argument("a generated year holds at most 100 further expense groups");

    // Income statement: each group gets its head and, round robin, sub-accounts; once a group's names
    // are used up they repeat for further branches.
    std::vector<int> used(groups.size(), 0);
    for (size_t i = 0; i < groups.size(); ++i) c.add(accountNo(groups[i].group, 0), groups[i].head);
    // `made` counts sub-accounts over all groups together, so the last round may stop partway and
    // leave the later groups one short.
    for (int made = 0; made < incomeSubs;) {
        for (size_t i = 0; i < groups.size() && made < incomeSubs; ++i, ++made) {
            const GroupSeed& g = groups[i];
            // k is how many sub-accounts the group already had; the account number uses k + 1,
            // because 000 belongs to the head.
            const int k = used[i]++;
            std::string name = g.subs[static_cast<size_t>(k) % g.subs.size()];
            // The marker has to be read before the next line removes it from the name.
            const bool vat = name[0] != '*';
            if (!vat) name.erase(0, 1);
            // With the five names of group 110, k = 5 starts over with "Interest received - Branch
            // 2", as 5 / 5 + 1 = 2. The first round carries no branch number.
            if (k >= static_cast<int>(g.subs.size()))
                name = clip(name + " - Branch " + std::to_string(k / static_cast<int>(g.subs.size()) + 1), 40);
            const int idx = c.add(accountNo(g.group, k + 1), name, vat);
            switch (g.role) {
                case 'S': c.sales.push_back(idx); break;
                case 'O': c.otherIncome.push_back(idx); break;
                case 'C': c.purchases.push_back(idx); break;
                default: c.expenses.push_back(idx); break;
            }
            if (k == 0 && g.group == 110) c.interestReceived = idx;
            if (k == 0 && g.group == 300) c.salaries = idx;
            if (k == 0 && g.group == 370) c.depreciation = idx;
        }
    }

    // The head counts against `further` as well, which keeps the total exact. With 1478 left over,
    // group 400 takes 1000 accounts and group 401 takes 478. The sub-accounts join the expenses
    // with VAT on, so both postings and suppliers can draw on them.
    for (int group = 400; further > 0; ++group) {
        c.add(accountNo(group, 0), "Further expenses " + std::to_string(group - 399));
        --further;
        for (int sub = 1; sub <= 999 && further > 0; ++sub, --further)
            c.expenses.push_back(c.add(accountNo(group, sub), "Expense " + accountNo(group, sub)));
    }

    c.add("500/000", "Profit and loss");
    c.profitGenerated = c.add("500/001", "Profit generated");
    c.profitBroughtOver = c.add("500/002", "Profit brought over");
    c.add("501/000", "Retained income");
    c.capital = c.add("510/000", "Share capital");
    c.add("520/000", "Long-term loans");
    c.loan = c.add("520/001", "Loan - First National Bank");
    c.add("520/002", "Loan - Members");
    c.add("550/000", "Fixed assets");
    c.vehicles = c.add("550/001", "Vehicles at cost");
    c.vehiclesDep = c.add("550/002", "Vehicles - accumulated depreciation");
    c.equipment = c.add("550/003", "Equipment at cost");
    c.equipmentDep = c.add("550/004", "Equipment - accumulated depreciation");
    c.furniture = c.add("550/005", "Furniture and fittings");
    c.add("600/000", "Debtors control");
    for (int i = 0; i < debtorSubs; ++i) {
        // The surname changes with each debtor and the trade after every 40, so debtors 0 and 40
        // share a surname but not a trade. From 800 on the pairs start again, and the " CC" added
        // below keeps the names distinct.
        std::string name = kSurnames[static_cast<size_t>(i) % kSurnames.size()] +
                           kCustomerTrades[static_cast<size_t>(i / 40) % kCustomerTrades.size()];
        if (i >= 800) name += " CC";
        c.debtors.push_back(c.add(accountNo(600, i + 1), name));
    }
    c.inventory = c.add("650/000", "Inventory");
    c.add("660/000", "Deposits paid");
    c.add("700/000", "Creditors control");
    // Suppliers are tied to purchases and to expenses that carry VAT, so wages or bank charges
    // never appear on a supplier invoice. This has to come after the further expense groups for
    // those to be included.
    std::vector<int> supplied = c.purchases;
    for (int e : c.expenses)
        if (c.all[static_cast<size_t>(e)].vat) supplied.push_back(e);
    for (int i = 0; i < creditorSubs; ++i) {
        std::string name = kSupplierNames[static_cast<size_t>(i) % kSupplierNames.size()] +
                           kSupplierTrades[static_cast<size_t>(i / 20) % kSupplierTrades.size()] +
                           kSupplierForms[static_cast<size_t>(i / 300) % kSupplierForms.size()];
        c.creditors.push_back(c.add(accountNo(700, i + 1), clip(name, 40)));
        // One entry is added per creditor, in step with the line above, because creditPurchase
        // uses the same position for both lists. A creditor therefore has all its invoices booked
        // to one account.
        c.supplierAccount.push_back(rng.pick(supplied));
    }
    c.accruals = c.add("750/000", "Accruals");
    c.paye = c.add("760/000", "PAYE payable");
    c.vat = c.add("800/000", "VAT control");
    c.add("900/000", "Cash and bank");
    c.bank = c.add("900/001", "Bank - Cheque account");
    c.petty = c.add("900/002", "Petty cash");
    return c;
}

// One period's first and last day, as day serials.
struct Period {
    // Both days belong to the period.
    int32_t begin = 0, end = 0;
};

// Owns the connection and the statements prepared on it. Callers hold plain statement pointers,
// which stay valid until the Db is destroyed and must not be finalized by them.
class Db {
public:
    explicit Db(const fs::path& file) {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            // The message is copied before the handle is closed, since it belongs to the
            // connection. A failed open can still return a handle, and the destructor does not run
            // when a constructor throws, so it is closed here; closing a null handle does nothing.
            std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw std::runtime_error("cannot create " + file.string() + ": " + msg);
        }
    }
    ~Db() {
        // Statements go first: sqlite3_close refuses to close a connection that still has
        // unfinalized statements, and the file would stay open.
        for (sqlite3_stmt* s : stmts_) sqlite3_finalize(s);
        sqlite3_close(db_);
    }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    void exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            // SQLite allocates the error text, so it is copied into a string and released before
            // the throw.
            std::string msg = err ? err : sqlite3_errmsg(db_);
            sqlite3_free(err);
            throw std::runtime_error(msg + " [" + sql + "]");
        }
    }
    sqlite3_stmt* prepare(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) fail(sql);
        stmts_.push_back(s);
        return s;
    }
    // Runs a statement that returns no rows and makes it ready for the next one. Clearing the
    // bindings matters: a column that the next row does not bind is then NULL and does not repeat
    // the previous row's value. It also drops the pointers to texts that were bound without a
    // copy.
    void step(sqlite3_stmt* s) {
        if (sqlite3_step(s) != SQLITE_DONE) fail(sqlite3_sql(s));
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
    // Reads the connection's latest error, so it has to be called before any other SQLite call on
    // the connection.
    [[noreturn]] void fail(const std::string& what) {
        throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " [" + what + "]");
    }

private:
    sqlite3* db_ = nullptr;
    std::vector<sqlite3_stmt*> stmts_;
};

// The position of a column in `cols`, counted from 1, is the number its value is bound to. Two
// columns give VALUES (?,?). Reordering a list at a call means renumbering the binds that go with
// it.
std::string insertSql(std::string_view table, const std::vector<std::string_view>& cols) {
    std::string sql = "INSERT INTO " + quoteIdent(table) + " (";
    std::string values;
    for (size_t i = 0; i < cols.size(); ++i) {
        if (i) sql += ',';
        sql += quoteIdent(cols[i]);
        values += i ? ",?" : "?";
    }
    return sql + ") VALUES (" + values + ")";
}

// SQLITE_STATIC makes SQLite keep the pointer instead of a copy, so the text must stay alive and
// unchanged until the statement has been stepped.
void bindText(sqlite3_stmt* s, int i, std::string_view v) {
    if (v.empty())
        sqlite3_bind_null(s, i);  // an empty text is stored as NULL
    else
        sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
}

// Money as the year database stores it: INTEGER when whole, else REAL (at most four decimals).
void bindMoney(sqlite3_stmt* s, int i, int64_t units) {
    // 1,150,000 units are stored as the integer 115, and 1,155,000 as the real 115.5. Zero is
    // whole and so becomes the integer 0, not NULL.
    if (units % kUnits == 0)
        sqlite3_bind_int64(s, i, units / kUnits);
    else
        sqlite3_bind_double(s, i, static_cast<double>(units) / kUnits);
}

// One leg of Transaksies as a posting fills it. Unset sides and texts are NULL.
struct Leg {
    // An index into Chart::all; write() turns it into the account number.
    int account = 0;
    int period = -1;  // -1: NULL (interest levy)
    int32_t date = 0; // 0: NULL (profit legs)
    std::string ref, invoice, text;
    bool hasHoev = false;
    double hoev = 0;
    // Separate flags, because a stored zero and an empty side are different things in the table
    // and the amount alone cannot tell them apart.
    bool hasDebit = false, hasCredit = false;
    int64_t debit = 0, credit = 0;
    char recon = 0;  // 0: NULL, else the one character of ReconBTW
};

// Writes ledger entries, one method per kind, and counts the legs. Each method draws its details,
// fills Leg records through base() and side() and passes them to write(), the single place that
// inserts into Transaksies. It keeps references to the database, chart, periods and random stream,
// which must all outlive it.
class LedgerWriter {
public:
    LedgerWriter(Db& db, const Chart& chart, const std::vector<Period>& periods, Rng& rng)
        : db_(db), c_(chart), rng_(rng), periods_(periods) {
        stmt_ = db.prepare(insertSql("Transaksies", {"GBRek", "Periode", "Datum", "BetaalVerw", "Faktuur",
                                                     "Besonderhede", "Hoev", "Debiet", "Krediet", "ReconBTW"}));
        // Every day the ledger can hold, as stored text.
        firstDay_ = periods_[0].begin;
        for (int32_t d = firstDay_; d <= periods_[12].end; ++d) dayText_.push_back(Date::fromSerial(d).toIso());
    }

    int written() const { return written_; }

    // Binds only the fields that are set; the rest are NULL because Db::step cleared the previous
    // leg's bindings. The leg must live until the step, since its texts are bound without a copy.
    void write(const Leg& l) {
        const std::string& acc = c_.all[static_cast<size_t>(l.account)].no;
        sqlite3_bind_text(stmt_, 1, acc.data(), static_cast<int>(acc.size()), SQLITE_STATIC);
        // Period 0, the opening balances, is a real value and is bound; only -1 is left as NULL.
        if (l.period >= 0) sqlite3_bind_int(stmt_, 2, l.period);
        if (l.date != 0) bindText(stmt_, 3, dayText_[static_cast<size_t>(l.date - firstDay_)]);
        bindText(stmt_, 4, l.ref);
        bindText(stmt_, 5, l.invoice);
        bindText(stmt_, 6, l.text);
        if (l.hasHoev) sqlite3_bind_double(stmt_, 7, l.hoev);
        if (l.hasDebit) bindMoney(stmt_, 8, l.debit);
        if (l.hasCredit) bindMoney(stmt_, 9, l.credit);
        // Binds the address of the single character with length 1, so no terminator is needed.
        if (l.recon) sqlite3_bind_text(stmt_, 10, &l.recon, 1, SQLITE_STATIC);
        db_.step(stmt_);
        ++written_;
    }

    // ---- the kinds of entry --------------------------------------------------------------------------

    // Opening balances of the balance sheet in period 0, balanced by the profit brought over; the two
    // profit legs carry no date. Zero stands on the other side of every opening leg.
    void opening(int legs) {
        const int32_t day = periods_[0].end;
        struct Bal { int acc; int64_t units; bool debit; };
        // Values in braces are evaluated from left to right, so reordering these balances also
        // changes which draw goes to which account.
        std::vector<Bal> bal = {
            {c_.bank, money(20000, 400000, 0.0), true},      {c_.petty, money(500, 3000, 1.0), true},
            {c_.vehicles, money(150000, 900000, 1.0), true}, {c_.vehiclesDep, money(20000, 300000, 0.5), false},
            {c_.equipment, money(30000, 250000, 1.0), true}, {c_.equipmentDep, money(5000, 80000, 0.5), false},
            {c_.furniture, money(10000, 60000, 1.0), true},  {c_.inventory, money(50000, 600000, 0.2), true},
            {c_.loan, money(50000, 500000, 0.0), false},     {c_.capital, money(100, 1000, 1.0), false},
            {c_.vat, money(2000, 40000, 0.0), false}};
        // Two of the legs are kept for the profit accounts. writeLedger asks for 13 to 60 legs: 13
        // keeps just these eleven balances, while 60 adds 47 debtor and creditor balances in the
        // loop below.
        bal.resize(std::min(bal.size(), static_cast<size_t>(std::max(0, legs - 2))));
        for (int i = static_cast<int>(bal.size()); i < legs - 2; ++i) {
            const bool debtor = i % 2 == 0;
            bal.push_back({rng_.pick(debtor ? c_.debtors : c_.creditors), money(200, 60000, 0.1), debtor});
        }
        // Debits minus credits so far. The profit brought over takes the opposite side: if credits
        // exceed debits by 120,000 units, net is -120,000 and the leg is a debit of 120,000, so
        // the opening entry sums to zero.
        int64_t net = 0;
        for (const Bal& b : bal) {
            Leg l = base(b.acc, 0, day, "OPEN", "", "Opening balance");
            side(l, b.debit, b.units, true);
            net += b.debit ? b.units : -b.units;
            write(l);
        }
        Leg over = base(c_.profitBroughtOver, 0, 0, "", "", "Profit brought over");
        side(over, net < 0, net < 0 ? -net : net, true);
        write(over);
        Leg gen = base(c_.profitGenerated, 0, 0, "", "", "Profit generated");
        // A zero credit with the debit left NULL, which does not disturb the balance just reached.
        side(gen, false, 0, false);
        write(gen);
    }

    // Interest levied on an overdue debtor: these legs carry no period.
    void interest(int p) {
        const int debtor = rng_.pick(c_.debtors);
        const int64_t amount = rng_.range(5 * kUnits, 900 * kUnits);  // a rate of a balance: four decimals
        const std::string ref = padded("INT", p, 2);
        Leg d = base(debtor, -1, periods_[static_cast<size_t>(p)].end, ref, "", "Interest on overdue account");
        side(d, true, amount, false);
        write(d);
        Leg k = base(c_.interestReceived, -1, d.date, ref, "", clip(c_.all[static_cast<size_t>(debtor)].no + " - Interest levied", 40));
        side(k, false, amount, false);
        write(k);
    }

    // Three-leg entries of the batches, credit batches and documents.
    void threeLeg(int p) {
        const double r = rng_.unit();
        if (r < 0.30)
            bankLine(p, true);
        else if (r < 0.42)
            bankLine(p, false);
        else if (r < 0.60)
            creditSale(p);
        else if (r < 0.74)
            creditPurchase(p);
        else if (r < 0.87)
            debtorReceipt(p);
        else
            creditorPayment(p);
    }

    // Journals: two legs, zero on the other side of each.
    void journal(int p) {
        const int32_t day = dayIn(p);
        const std::string month = monthText(day);
        const std::string ref = padded("JNL", ++journalNo_, 4);
        int dr, cr;
        std::string text;
        int64_t amount;
        // Of the journals 25 % are depreciation, 20 % petty cash, 20 % PAYE, 20 % accruals and 15
        // % corrections. The same amount goes to both legs, so each journal balances whichever
        // kind is drawn.
        const double r = rng_.unit();
        if (r < 0.25) {
            dr = c_.depreciation;
            cr = rng_.chance(0.5) ? c_.vehiclesDep : c_.equipmentDep;
            text = "Depreciation " + month;
            amount = money(800, 12000, 0.3);
        } else if (r < 0.45) {
            dr = c_.petty;
            cr = c_.bank;
            text = "Petty cash replenishment";
            amount = money(500, 3000, 1.0);
        } else if (r < 0.65) {
            dr = c_.salaries;
            cr = c_.paye;
            text = "PAYE " + month;
            amount = money(3000, 40000, 0.0);
        } else if (r < 0.85) {
            dr = rng_.pick(c_.expenses);
            cr = c_.accruals;
            text = "Accrual " + month;
            amount = money(200, 20000, 0.5);
        } else {
            // The two sides are drawn independently and may be the same account; the entry
            // balances all the same.
            dr = rng_.pick(c_.expenses);
            cr = rng_.pick(c_.expenses);
            text = "Correction of allocation";
            amount = money(50, 5000, 0.2);
        }
        Leg d = base(dr, p, day, ref, "", text);
        side(d, true, amount, true);
        write(d);
        Leg k = base(cr, p, day, ref, "", text);
        side(k, false, amount, true);
        write(k);
    }

private:
    // A bank-batch line on an income-statement account: a payment from the bank or petty cash, or a
    // deposit of takings. Account leg, VAT leg, contra leg on the cash book.
    void bankLine(int p, bool payment) {
        const int32_t day = dayIn(p);
        int acc;
        int book = c_.bank;
        int64_t incl;
        std::string ref, text;
        if (payment) {
            // Three payments in ten go to a purchases account, the others to an expense. The
            // choice is between two lists, so the number of accounts in each does not change the
            // share.
            acc = rng_.pick(rng_.chance(0.3) ? c_.purchases : c_.expenses);
            if (rng_.chance(0.1)) {
                book = c_.petty;
                incl = money(10, 800, 0.4);
                ref = padded("PC", ++pettyNo_, 4);
            } else {
                incl = money(50, 60000, 0.3);
                // The counters for cheques and transfers are shared with creditorPayment, so a
                // number is not given out twice between the two methods. The first cheque is
                // CHQ100231.
                ref = rng_.chance(0.25) ? padded("CHQ", 100230 + ++chequeNo_, 6) : padded("EFT", ++eftNo_, 6);
            }
            const double t = rng_.unit();
            const std::string& name = c_.all[static_cast<size_t>(acc)].name;
            if (t < 0.5)
                text = withSuffix(name, monthText(day), 30);
            else if (t < 0.8)
                text = "Card purchase " + rng_.pick(kVendors);
            else
                text = "Debit order " + rng_.pick(kVendors);
        } else {
            const bool takings = rng_.chance(0.8);
            acc = rng_.pick(takings ? c_.sales : c_.otherIncome);
            incl = takings ? money(300, 25000, 0.2) : money(100, 15000, 0.5);
            ref = padded("DEP", ++depositNo_, 5);
            text = takings ? (rng_.chance(0.5) ? "Cash sales " : "Card sales ") + dayText(day)
                           : withSuffix(c_.all[static_cast<size_t>(acc)].name, monthText(day), 30);
        }
        // A payment debits the account and credits the cash book; a deposit does the reverse. The
        // text is held to 30 characters because vatEntry puts an account number and " - " before
        // it, 10 characters, and base() cuts at 40.
        vatEntry(p, day, acc, book, payment, incl, ref, "", clip(text, 30), true, reconciled(p));
    }

    void creditSale(int p) {
        const int32_t day = dayIn(p);
        const int debtor = rng_.pick(c_.debtors);
        const int income = rng_.pick(c_.sales);
        const std::string inv = padded("INV", ++invoiceNo_, 4);
        const std::string text = rng_.chance(0.5) ? "Supply of " + rng_.pick(kProducts) : "Invoice " + inv;
        const int64_t incl = money(80, 90000, 0.15);
        // Posted from a document: the income leg carries the line's quantity.
        const double qty = rng_.chance(0.6) ? 1.0 : static_cast<double>(rng_.range(2, 40)) / (rng_.chance(0.8) ? 1 : 4);
        // The income account is the credit side and the debtor is debited with the inclusive
        // amount. There is no payment reference, so that column is NULL and the invoice number
        // identifies the entry.
        vatEntry(p, day, income, debtor, false, incl, "", inv, clip(text, 30), true, rng_.chance(0.4), qty);
    }

    void creditPurchase(int p) {
        const int32_t day = dayIn(p);
        // A position is drawn instead of an element, since it has to select both the creditor and
        // the account its invoices are booked to.
        const size_t k = static_cast<size_t>(rng_.range(0, static_cast<int64_t>(c_.creditors.size()) - 1));
        const int creditor = c_.creditors[k];
        const int acc = c_.supplierAccount[k];
        std::string inv;
        // Three styles of supplier invoice number: "SI" with six digits, "A" padded to five, so
        // 1000 becomes A01000, or seven digits without a prefix. They are random and may repeat.
        switch (rng_.range(0, 2)) {
            case 0: inv = padded("SI", rng_.range(100000, 999999), 6); break;
            case 1: inv = padded("A", rng_.range(1000, 99999), 5); break;
            default: inv = padded("", rng_.range(1000000, 9999999), 7); break;
        }
        const std::string text = rng_.chance(0.6) ? "Stock purchase " + rng_.pick(kProducts)
                                                  : withSuffix(c_.all[static_cast<size_t>(acc)].name, monthText(day), 30);
        vatEntry(p, day, acc, creditor, true, money(100, 120000, 0.2), "", inv, clip(text, 30), true,
                 rng_.chance(0.4));
    }

    // A bank-batch deposit line on a debtor: no VAT (code 0), so its VAT leg holds the zero marker.
    void debtorReceipt(int p) {
        const int32_t day = dayIn(p);
        const int debtor = rng_.pick(c_.debtors);
        // Names one of the latest invoices: after number 1000 it picks from 600 to 1000. The
        // debtor is drawn separately and need not be the one invoiced. Before the first credit
        // sale the text is empty, and the "Receipt" wording below is passed over for the EFT one.
        const std::string inv = invoiceNo_ > 0 ? padded("INV", rng_.range(std::max(1, invoiceNo_ - 400), invoiceNo_), 4) : "";
        std::string text;
        const double t = rng_.unit();
        if (t < 0.4)
            text = "Payment received - thank you";
        else if (t < 0.7 && !inv.empty())
            text = "Receipt " + inv;
        else
            text = "EFT from " + c_.all[static_cast<size_t>(debtor)].name;
        vatEntry(p, day, debtor, c_.bank, false, money(80, 90000, 0.3), padded("DEP", ++depositNo_, 5), inv,
                 clip(text, 30), false, reconciled(p));
    }

    void creditorPayment(int p) {
        const int32_t day = dayIn(p);
        const int creditor = rng_.pick(c_.creditors);
        const std::string ref = rng_.chance(0.3) ? padded("CHQ", 100230 + ++chequeNo_, 6) : padded("EFT", ++eftNo_, 6);
        std::string text = rng_.chance(0.5) ? std::string("Settlement of account")
                                            : "EFT to " + c_.all[static_cast<size_t>(creditor)].name;
        // Debits the creditor and credits the bank with the full amount. VAT is off, so the VAT
        // leg holds zero and the creditor's leg equals the inclusive amount.
        vatEntry(p, day, creditor, c_.bank, true, money(100, 120000, 0.3), ref, "", clip(text, 30), false,
                 reconciled(p));
    }

    // The legs of one VAT-bearing line: the line's account with the exclusive amount, the VAT on 800/000
    // (Hoev the inclusive amount, the code in ReconBTW, a stored zero when there is no VAT) and the
    // other account with the inclusive amount. `debitLine` puts the line's account on the debit side.
    void vatEntry(int p, int32_t day, int acc, int contra, bool debitLine, int64_t incl, const std::string& ref,
                  const std::string& inv, const std::string& text, bool useAccountVat, bool reconcileContra,
                  double quantity = 1.0) {
        // Both the kind of entry and the account must allow VAT: a receipt or settlement turns it
        // off for the line, and accounts such as wages turn it off for themselves.
        const bool vat = useAccountVat && c_.all[static_cast<size_t>(acc)].vat;
        const int rate = vat ? kVatRate : 0;
        const int64_t excl = exclusiveOf(incl, rate);
        const std::string& accNo = c_.all[static_cast<size_t>(acc)].no;
        const std::string& contraNo = c_.all[static_cast<size_t>(contra)].no;

        Leg a = base(acc, p, day, ref, inv, contraNo + " - " + text);
        a.hasHoev = true;
        a.hoev = quantity;
        side(a, debitLine, excl, false);
        // The account is tested first, so a draw is used only for accounts that isSubledger
        // accepts; changing that test shifts the random values that follow.
        if (isSubledger(acc) && rng_.chance(0.4)) a.recon = '1';
        write(a);

        Leg v = base(c_.vat, p, day, ref, inv, text);
        v.hasHoev = true;
        v.hoev = static_cast<double>(incl) / kUnits;
        v.recon = vat ? '1' : '0';
        // VAT is the remainder and is not rounded separately, so exclusive plus VAT equals
        // inclusive to the unit and the three legs always balance. 115.00 splits into 100.00 and
        // 15.00, on the side opposite the 115.00 of the contra leg.
        side(v, debitLine, incl - excl, false);
        write(v);

        Leg k = base(contra, p, day, ref, inv, accNo + " - " + text);
        k.hasHoev = true;
        k.hoev = 1.0;
        side(k, !debitLine, incl, false);
        if (reconcileContra) k.recon = '1';
        write(k);
    }

    // Fills what all legs have in common and applies the length limits, 15 for reference and
    // invoice and 40 for the text. Amounts stay unset until side() is called.
    Leg base(int acc, int period, int32_t day, std::string ref, std::string inv, std::string text) {
        Leg l;
        l.account = acc;
        l.period = period;
        l.date = day;
        l.ref = clip(std::move(ref), 15);
        l.invoice = clip(std::move(inv), 15);
        l.text = clip(std::move(text), 40);
        return l;
    }

    // The amount on one side; the other side empty, or zero where the kind of leg writes one.
    static void side(Leg& l, bool debit, int64_t units, bool zeroOther) {
        if (debit) {
            l.hasDebit = true;
            l.debit = units;
            // The amount on this side keeps its initial 0, so setting only the flag is what stores
            // a zero there instead of NULL.
            l.hasCredit = zeroOther;
        } else {
            l.hasCredit = true;
            l.credit = units;
            l.hasDebit = zeroOther;
        }
    }

    // Goes by the first digit of the number: 6 and 7 cover debtors, creditors and the other
    // accounts numbered there, 9 the cash books. VAT control at 800/000 is outside.
    bool isSubledger(int acc) const {
        const std::string& no = c_.all[static_cast<size_t>(acc)].no;
        return no.compare(0, 1, "6") == 0 || no.compare(0, 1, "7") == 0 || no.compare(0, 1, "9") == 0;
    }

    // Older cash-book legs are mostly reconciled, the last months less so.
    bool reconciled(int p) { return rng_.chance(p <= 10 ? 0.85 : p == 11 ? 0.6 : 0.2); }

    // An amount between lo and hi rand, spread evenly on a log scale; whole rand with chance `whole`,
    // else to the cent.
    int64_t money(double lo, double hi, double whole) {
        // lo must be above zero for the ratio. With lo 200 and hi 20,000, a draw of 0.5 gives 200
        // * sqrt(100) = 2,000, so half of the amounts lie below that and small ones are common, as
        // in real books.
        const double v = lo * std::pow(hi / lo, rng_.unit());
        int64_t cents = std::llround(v * 100);
        // Rounds to the nearest whole rand, but not below one rand: 12,345 cents become 12,300.
        // The next line turns cents into units, 100 for each cent.
        if (rng_.chance(whole)) cents = std::max<int64_t>(100, (cents + 50) / 100 * 100);
        return cents * (kUnits / 100);
    }

    int32_t dayIn(int p) {
        return static_cast<int32_t>(rng_.range(periods_[static_cast<size_t>(p)].begin, periods_[static_cast<size_t>(p)].end));
    }
    // The month number starts at 1 and kMonths at 0, hence the m - 1.
    std::string monthText(int32_t day) const {
        int y, m, d;
        ymdFromSerial(day, y, m, d);
        return std::string(kMonths[m - 1]) + " " + std::to_string(y);
    }
    std::string dayText(int32_t day) const {
        int y, m, d;
        ymdFromSerial(day, y, m, d);
        return std::to_string(d) + " " + kMonths[m - 1] + " " + std::to_string(y);
    }

    Db& db_;
    const Chart& c_;
    Rng& rng_;
    const std::vector<Period>& periods_;
    sqlite3_stmt* stmt_ = nullptr;
    int32_t firstDay_ = 0;
    std::vector<std::string> dayText_;
    int written_ = 0;
    // Running numbers for the references and invoices. They are raised before use, so series start
    // at 1, and they run on through the months without resetting.
    int invoiceNo_ = 0, journalNo_ = 0, chequeNo_ = 0, eftNo_ = 0, depositNo_ = 0, pettyNo_ = 0;
};

// Periods 1 to 12 run March to February from the first year; period 0 is the twelve months before.
std::vector<Period> makePeriods(int firstYear) {
    std::vector<Period> p(13);
    int y = firstYear, m = 3;
    // With 2023 as first year, period 1 is March 2023, period 10 is December, and the year turns
    // so that period 12 is February 2024.
    for (int n = 1; n <= 12; ++n) {
        p[static_cast<size_t>(n)] = {serialFromYmd(y, m, 1), serialFromYmd(y, m, Date::daysInMonth(y, m))};
        if (++m > 12) { m = 1; ++y; }
    }
    // Ends on the day before 1 March, which gives 28 or 29 February without a leap-year test and
    // leaves no gap before period 1.
    p[0] = {serialFromYmd(firstYear - 1, 3, 1), serialFromYmd(firstYear, 3, 1) - 1};
    return p;
}

// Writes the accounts, periods, VAT types and company row. writeCosts needs the account rows from
// here for its budgets.
void writeSetup(Db& db, const Chart& c, const std::vector<Period>& periods) {
    sqlite3_stmt* acc = db.prepare(insertSql("Kodelys", {"GBRek", "Rekening"}));
    std::vector<const Account*> sorted;
    for (const Account& a : c.all) sorted.push_back(&a);
    // Sorts pointers, not accounts, because the chart's indexes must keep their meaning for the
    // writers that come later.
    std::sort(sorted.begin(), sorted.end(), [](const Account* a, const Account* b) { return a->no < b->no; });
    for (const Account* a : sorted) {
        bindText(acc, 1, a->no);
        bindText(acc, 2, a->name);
        db.step(acc);
    }

    // In the order the period generator appends them: 1 to 12, then 0.
    sqlite3_stmt* per = db.prepare(insertSql("Periodes", {"PeriodeNr", "BeginDatum", "EindDatum"}));
    for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0}) {
        const std::string b = Date::fromSerial(periods[static_cast<size_t>(n)].begin).toIso();
        const std::string e = Date::fromSerial(periods[static_cast<size_t>(n)].end).toIso();
        sqlite3_bind_int(per, 1, n);
        bindText(per, 2, b);
        bindText(per, 3, e);
        db.step(per);
    }

    sqlite3_stmt* vat = db.prepare(insertSql("BTWTipes", {"BTWKode", "Beskrywing", "Persentasie"}));
    sqlite3_bind_int(vat, 1, 0);
    bindText(vat, 2, "Zero rated and exempt");
    sqlite3_bind_double(vat, 3, 0.0);
    db.step(vat);
    sqlite3_bind_int(vat, 1, 1);
    bindText(vat, 2, "Standard rate");
    sqlite3_bind_double(vat, 3, static_cast<double>(kVatRate));
    db.step(vat);

    sqlite3_stmt* firma = db.prepare(insertSql(
        "Firma", {"Naam", "Adreslyn1", "Adreslyn2", "Adreslyn3", "Poskode", "Tel", "Sel", "Fax", "BTWRegNr",
                  "RenteRek", "RentePer"}));
    const char* texts[] = {"Kestrel Hardware (Pty) Ltd", "14 Watermeyer Street", "Val de Grace", "Pretoria",
                           "0184", "012 804 5521", "082 555 0142", "012 804 5522", "4120256789"};
    // The nine texts match the first nine columns in order. The interest account and its rate are
    // bound separately, the account taken from the chart so that it is the one interest() credits.
    for (int i = 0; i < 9; ++i) bindText(firma, i + 1, texts[i]);
    bindText(firma, 10, c.all[static_cast<size_t>(c.interestReceived)].no);
    sqlite3_bind_double(firma, 11, 2.0);
    db.step(firma);
}

// Plans how many legs each month receives, then writes entries until each month's quota is used
// up, so that the ledger ends with exactly `legs` rows.
void writeLedger(LedgerWriter& w, Rng& rng, int legs) {
    // Opening balances and interest levies take their share first; the rest is spread over the twelve
    // months with some months busier than others.
    const int openingLegs = legs >= 200 ? std::clamp(legs / 400, 13, 60) : 0;
    const int interestEntries = legs >= 1000 ? legs / 1000 : 0;
    const int main = legs - openingLegs - 2 * interestEntries;

    std::vector<double> weight(13, 0.0);
    double total = 0;
    // Weights lie between 0.85 and 1.15, so the busiest month has at most about a third more than
    // the quietest.
    for (int p = 1; p <= 12; ++p) total += weight[static_cast<size_t>(p)] = 0.85 + 0.3 * rng.unit();
    std::vector<int> quota(13, 0);
    double cum = 0;
    int given = 0, carry = 0;
    for (int p = 1; p <= 12; ++p) {
        cum += weight[static_cast<size_t>(p)];
        // Works from the running total, so rounding errors do not add up, and sets the last month
        // to `main` itself so that no leg is lost. With main 10 and equal weights the totals begin
        // 0, 1, 2: month 2's single leg is carried and month 3 receives two.
        const int upto = p == 12 ? main : static_cast<int>(main * (cum / total));
        carry += upto - given;
        given = upto;
        // An entry has at least two legs: a single leg waits for the next month.
        if (carry >= 2) {
            quota[static_cast<size_t>(p)] = carry;
            carry = 0;
        }
    }
    // A single leg left after February goes to the latest month that has entries, which makes a
    // quota of at least three. If no month has any, there is nothing to pair it with.
    if (carry == 1) {
        int p = 12;
        while (p > 0 && quota[static_cast<size_t>(p)] == 0) --p;
        if (p == 0) throw std::invalid_argument("a ledger of one leg cannot balance");
        ++quota[static_cast<size_t>(p)];
    }

    // Comes before the months so that the opening balances are the first rows inserted in the
    // ledger.
    if (openingLegs > 0) w.opening(openingLegs);
    for (int p = 1; p <= 12; ++p) {
        int q = quota[static_cast<size_t>(p)];
        while (q > 0) {
            // Two- and three-leg entries; the month must not be left with a single leg.
            bool two = rng.chance(0.06);
            // Two legs need a journal, and four must be two journals, because a three-leg entry
            // would leave one. Three must go in one entry for the same reason. From five up both
            // sizes are fine, since what remains is at least two.
            if (q == 2 || q == 4) two = true;
            if (q == 3) two = false;
            if (two)
                w.journal(p);
            else
                w.threeLeg(p);
            q -= two ? 2 : 3;
        }
        // Levy i falls in month i % 12 + 1. With 14 levies, months 1 and 2 have two and the others
        // one.
        for (int i = p - 1; i < interestEntries; i += 12) w.interest(p);
    }
    // Confirms that each entry method wrote the number of legs subtracted for it above. Throwing
    // here makes generateYear discard the file.
    if (w.written() != legs) throw std::logic_error("generated " + std::to_string(w.written()) + " legs, not " + std::to_string(legs));
}

// Credit-sale documents and their lines, as the invoice window stores them: a client among the debtors,
// lines on the sales accounts at VAT code 0 or 1, and the header's totals the sums of its lines. The
// first open document is the largest (200 lines when there are enough), the others share the rest.
void writeDocuments(Db& db, const Chart& c, const std::vector<Period>& periods, Rng& rng, const char* headers,
                    const char* lines, const char* prefix, int documents, int lineCount, bool oneLargest) {
    if (documents <= 0) return;
    sqlite3_stmt* head = db.prepare(insertSql(headers, {"FaktuurNo", "Tipe", "Periode", "Datum", "GBRek", "Rekening",
                                                        "Boodskap", "SubTotaal", "BTWTotaal", "Totaal", "Inklusief",
                                                        "OrderNo"}));
    sqlite3_stmt* line = db.prepare(insertSql(lines, {"FaktuurNo", "GBRek", "Rekening", "KosteKode", "Beskrywing",
                                                      "Hoev", "EPrys", "BTWKode"}));
    static const std::vector<std::string> kItems = {"Cement 50 kg", "Roof sheeting 3 m", "Door hinge pair",
                                                    "Paint 20 l", "Copper pipe 15 mm", "Labour per hour",
                                                    "Delivery", "Timber 38x114", "Wood screws box"};
    // One line is kept back for each other document before the 200 limit applies. With 10
    // documents and 500 lines the first takes 200 and the other nine share 300; with 50 lines it
    // takes 41 and the others one each.
    const int largest = oneLargest ? std::clamp(lineCount - (documents - 1), 0, 200) : 0;
    const int rest = lineCount - largest;
    const int others = oneLargest ? documents - 1 : documents;
    for (int d = 0; d < documents; ++d) {
        int n;
        if (oneLargest && d == 0) n = largest;
        else {
            const int k = oneLargest ? d - 1 : d;
            // The remainder goes one by one to the first documents: 300 lines over nine documents
            // give 34 to three of them and 33 to six.
            n = others > 0 ? rest / others + (k < rest % others ? 1 : 0) : 0;
        }
        const int type = oneLargest && d == 0 ? 0 : static_cast<int>(rng.range(0, 4));
        const int period = static_cast<int>(rng.range(1, 12));
        const Period& per = periods[static_cast<size_t>(period)];
        const int32_t date = static_cast<int32_t>(rng.range(per.begin, per.end));
        const Account& client = c.all[static_cast<size_t>(rng.pick(c.debtors))];
        const bool inclusive = rng.chance(0.3);
        const std::string number = padded(prefix, d + 1, 6);
        int64_t sub = 0, vat = 0;
        for (int i = 0; i < n; ++i) {
            const Account& sales = c.all[static_cast<size_t>(rng.pick(c.sales))];
            const int code = sales.vat ? 1 : 0;
            const int64_t qty = rng.range(1, 20);
            // From 1.00 to 2,500.00; the factor 100 turns cents into units.
            const int64_t price = rng.range(100, 250000) * 100;  // whole cents
            const int64_t gross = qty * price;
            // On an inclusive document the price already contains VAT, so it is taken out before
            // adding to the subtotal. The line itself still stores the price as entered.
            const int64_t ex = inclusive ? exclusiveOf(gross, code ? kVatRate : 0) : gross;
            sub += ex;
            // Rounded half up for each line, so the header total is a sum of rounded values:
            // 1,000,000 units give (30,000,000 + 100) / 200 = 150,000.
            vat += code ? (ex * kVatRate * 2 + 100) / 200 : 0;
            bindText(line, 1, number);
            bindText(line, 2, sales.no);
            bindText(line, 3, sales.name);
            // Position 4, KosteKode, is skipped on purpose of the numbering and stays NULL, as
            // nothing binds it.
            bindText(line, 5, rng.pick(kItems));
            sqlite3_bind_double(line, 6, static_cast<double>(qty));
            bindMoney(line, 7, price);
            sqlite3_bind_int(line, 8, code);
            db.step(line);
        }
        const std::string date_ = Date::fromSerial(date).toIso();
        // The header follows its lines because its totals are known only after the loop.
        bindText(head, 1, number);
        sqlite3_bind_int(head, 2, type);
        sqlite3_bind_int(head, 3, period);
        bindText(head, 4, date_);
        bindText(head, 5, client.no);
        bindText(head, 6, client.name);
        bindText(head, 7, "Thank you for your business");
        bindMoney(head, 8, sub);
        bindMoney(head, 9, vat);
        bindMoney(head, 10, sub + vat);
        sqlite3_bind_int(head, 11, inclusive ? 1 : 0);
        bindText(head, 12, padded("PO", rng.range(1, 99999), 5));
        db.step(head);
    }
}

}  // namespace

// Cost centres with their detail rows, row i in period 1 + 12i/details so that each period holds an equal
// share, and the accounts' budgets, all whole amounts.
void writeCosts(Db& db, const Chart& c, const std::vector<Period>& periods, Rng& rng, const YearSpec& spec) {
    // The detail rows need a cost centre to point at, so without centres they are left out too,
    // whatever costDetails says.
    if (spec.costCentres > 0) {
        sqlite3_stmt* centre = db.prepare(insertSql("CostRek", {"Kode", "Beskrywing"}));
        std::vector<std::string> codes;
        for (int i = 0; i < spec.costCentres; ++i) {
            char code[16];
            std::snprintf(code, sizeof code, "KS%03d", i + 1);
            codes.emplace_back(code);
            const std::string name = "Cost centre " + std::to_string(i + 1);
            // Binds the copy kept in the vector. It is safe from reallocation at this point
            // because the next code is added only after the step.
            bindText(centre, 1, codes.back());
            bindText(centre, 2, name);
            db.step(centre);
        }
        sqlite3_stmt* detail = db.prepare(insertSql(
            "CostDetail", {"KosteKode", "Periode", "Datum", "Verw", "Faktuur", "Debiet", "Krediet", "Besonderhede"}));
        for (int i = 0; i < spec.costDetails; ++i) {
            // Widened to 64 bits so that i * 12 cannot overflow. With 24 rows, rows 0 and 1 fall
            // in period 1 and row 23 in 1 + 276 / 24 = 12.
            const int p = 1 + static_cast<int>(static_cast<int64_t>(i) * 12 / spec.costDetails);
            const Period& range = periods[static_cast<size_t>(p)];
            const std::string day = Date::fromSerial(static_cast<int32_t>(rng.range(range.begin, range.end))).toIso();
            const std::string ref = "C" + std::to_string(i + 1);
            bindText(detail, 1, rng.pick(codes));
            sqlite3_bind_int(detail, 2, p);
            bindText(detail, 3, day);
            bindText(detail, 4, ref);
            bindText(detail, 5, ref);
            // About one row in four is a credit in position 7, the rest debits in position 6. The
            // other side is not bound and stays NULL.
            bindMoney(detail, rng.chance(0.25) ? 7 : 6, rng.range(10, 5000) * kUnits);
            bindText(detail, 8, "Cost");
            db.step(detail);
        }
    }
    if (spec.budgets) {
        // The placeholders run BD1, BK1, BD2, BK2 and so on, numbers 1 to 24, with the account
        // number as 25. An UPDATE changes nothing where the row is missing, so writeSetup must
        // have run first.
        std::string sql = "UPDATE Kodelys SET ";
        for (int p = 1; p <= 12; ++p)
            sql += std::string(p > 1 ? ", " : "") + "BD" + std::to_string(p) + " = ?, BK" + std::to_string(p) + " = ?";
        sql += " WHERE GBRek = ?";
        sqlite3_stmt* budget = db.prepare(sql);
        for (const auto& a : c.all) {
            // Budgets are multiples of 10 from 0 to 9,990.
            for (int k = 1; k <= 24; ++k) bindMoney(budget, k, rng.range(0, 999) * 10 * kUnits);
            bindText(budget, 25, a.no);
            db.step(budget);
        }
    }
}

namespace {

// The detail rows: each names a leg of a debtor or creditor sub-account as its `No`.
void writeDetails(Db& db, Rng& rng, int rows) {
    if (rows <= 0) return;
    std::vector<int64_t> legs;
    // The second condition drops the control accounts 600/000 and 700/000. The sort makes the
    // list, and so the leg a given draw selects, independent of how SQLite scans the table.
    sqlite3_stmt* pick = db.prepare("SELECT Nr FROM Transaksies WHERE substr(GBRek, 1, 3) IN ('600', '700') AND "
                                    "substr(GBRek, 5) <> '000' ORDER BY Nr");
    while (sqlite3_step(pick) == SQLITE_ROW) legs.push_back(sqlite3_column_int64(pick, 0));
    sqlite3_reset(pick);
    if (legs.empty()) return;
    sqlite3_stmt* detail = db.prepare(insertSql("KredDet", {"No", "Beskrywing", "Hoev", "SubTotaal"}));
    for (int i = 0; i < rows; ++i) {
        const std::string text = "Line " + std::to_string(i + 1);
        // Built and bound as text with two decimals, unlike the money columns that go through
        // bindMoney.
        const std::string total = std::to_string(rng.range(10, 5000)) + ".00";
        sqlite3_bind_int64(detail, 1, rng.pick(legs));
        bindText(detail, 2, text);
        sqlite3_bind_double(detail, 3, static_cast<double>(rng.range(1, 20)));
        bindText(detail, 4, total);
        db.step(detail);
    }
}

// The cash-flow accounts and, for each bank or petty-cash leg in turn, a detail row on one of them with the
// leg's date, its amount made positive, its text, reference and invoice.
void writeCashFlow(Db& db, Rng& rng, int codes, int rows) {
    if (codes <= 0) return;
    sqlite3_stmt* code = db.prepare(insertSql("KVRek", {"KVRek", "Rekening"}));
    std::vector<std::string> names;
    for (int i = 1; i <= codes; ++i) {
        names.push_back((i < 10 ? "KV0" : "KV") + std::to_string(i));
        bindText(code, 1, names.back());
        bindText(code, 2, "Cash flow account " + std::to_string(i));
        db.step(code);
    }
    if (rows <= 0) return;
    struct Leg {
        std::string date, text, ref, invoice;
        int64_t units;
    };
    std::vector<Leg> legs;
    // Turns the stored money back into units: NULL sides count as 0, and round() removes the
    // binary error of a REAL before the cast cuts off decimals. A credit of 115.5 comes back as
    // -1,155,000 and is made positive below. Opening balances on these accounts are included.
    sqlite3_stmt* pick = db.prepare(
        "SELECT Datum, Besonderhede, BetaalVerw, Faktuur, CAST(round((ifnull(Debiet, 0) - ifnull(Krediet, 0)) * "
        "10000) AS INTEGER) FROM Transaksies WHERE GBRek IN ('900/001', '900/002') ORDER BY Nr");
    auto text = [](sqlite3_stmt* st, int c) {
        // A NULL column arrives as a null pointer and becomes an empty string, which bindText
        // stores as NULL again.
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        return std::string(t ? t : "");
    };
    while (sqlite3_step(pick) == SQLITE_ROW) {
        const int64_t u = sqlite3_column_int64(pick, 4);
        legs.push_back({text(pick, 0), text(pick, 1).substr(0, 50), text(pick, 2), text(pick, 3), u < 0 ? -u : u});
    }
    sqlite3_reset(pick);
    if (legs.empty()) return;
    sqlite3_stmt* detail =
        db.prepare(insertSql("KvDetail", {"Datum", "KvRek", "Bedrag", "Beskrywing", "Verw", "Faktuur"}));
    for (int i = 0; i < rows; ++i) {
        // With more rows than legs the list starts over from the first leg, so legs are then
        // repeated.
        const Leg& l = legs[static_cast<size_t>(i) % legs.size()];
        bindText(detail, 1, l.date);
        bindText(detail, 2, rng.pick(names));
        bindMoney(detail, 3, l.units);
        bindText(detail, 4, l.text);
        bindText(detail, 5, l.ref);
        bindText(detail, 6, l.invoice);
        db.step(detail);
    }
}

}  // namespace

// Generates the file from start to finish, or throws. The arguments are checked and the chart is
// built before anything on disk is touched, so an impossible request leaves existing files alone.
void generateYear(const fs::path& dbFile, const YearSpec& spec) {
    if (spec.legs < 0) throw std::invalid_argument("negative number of legs");
    if (spec.legs == 1) throw std::invalid_argument("a ledger of one leg cannot balance");
    Rng rng(spec.seed);
    const Chart chart = buildChart(spec.accounts, rng);
    const std::vector<Period> periods = makePeriods(spec.firstYear);

    // Written beside the target and renamed into place, so that an interrupted run never leaves a
    // half-filled year under the real name.
    fs::path part = dbFile;
    part += ".part";
    std::error_code ec;
    // Clears what an earlier interrupted run may have left, since opening would otherwise continue
    // in that file and creating its tables would collide.
    fs::remove(part, ec);
    try {
        // Declared inside the try block so that the connection is closed both before the rename
        // and, when something throws, before the handler removes the file.
        Db db(part);
        // A fresh scratch file: nothing to protect until it is renamed.
        db.exec("PRAGMA journal_mode=OFF");
        // Set before BEGIN, as SQLite does not change this setting inside a transaction.
        db.exec("PRAGMA synchronous=OFF");
        // A negative size is in KiB, so this is a 64 MiB page cache.
        db.exec("PRAGMA cache_size=-65536");
        // One transaction around all inserts avoids a commit per row. With the journal off there
        // is no rollback to rely on, so the handler below deletes the file instead.
        db.exec("BEGIN");
        for (const TableDef& t : yearTables()) db.exec(createTableSql(t));
        writeSetup(db, chart, periods);
        LedgerWriter writer(db, chart, periods, rng);
        writeLedger(writer, rng, spec.legs);
        // From a stream of their own, so that asking for documents leaves the ledger as it was.
        Rng docs(spec.seed ^ 0xD0C5D0C5u);
        writeDocuments(db, chart, periods, docs, "faktuur2018", "FakDet2018", "DOC", spec.openDocuments,
                       spec.openLines, true);
        writeDocuments(db, chart, periods, docs, "Gfaktuur2018", "GFakDet2018", "HIS", spec.historyDocuments,
                       spec.historyDocuments * 2, false);
        // The later sections have their own streams as well, so a different number of documents or
        // cost rows does not alter the details or the cash flow.
        Rng costs(spec.seed ^ 0xC057C057u);
        writeCosts(db, chart, periods, costs, spec);
        Rng details(spec.seed ^ 0xDE7A1100u);
        writeDetails(db, details, spec.detailRows);
        Rng cash(spec.seed ^ 0xCA5F1000u);
        writeCashFlow(db, cash, spec.cashFlowCodes, spec.cashFlowRows);
        // The indexes a year made by the program has, built once its rows are in.
        for (const IndexDef& i : yearIndexes()) db.exec(createIndexSql(i));
        db.exec("COMMIT");
    } catch (...) {
        // The form with an error code does not throw, so the original exception is the one that
        // reaches the caller.
        fs::remove(part, ec);
        throw;
    }
    fs::path journal = dbFile;
    journal += "-journal";
    // A rollback journal left from the previous file at this path could be taken by SQLite as
    // belonging to the new one and played back into it, so it goes before the rename.
    fs::remove(journal, ec);
    // Replaces an existing file of that name. This form throws, so a failed rename is reported to
    // the caller.
    fs::rename(part, dbFile);
}

}  // namespace vt
