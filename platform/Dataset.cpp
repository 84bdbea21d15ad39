/*
 * Keeps a database table's rows in memory and gives them a cursor, an order, a filter, a master
 * link and an edit buffer. Opening takes or reads a column store, which datasets on one connection
 * may share, and builds a view over it: a list of physical row numbers in the order of lessRow().
 * Reads go through get(); set() fills the buffer, and post() writes it to SQLite first, then to
 * the store and to each view over it. Deleted rows are marked dead, so physical numbers hold until
 * the table is read whole again. After a move or change, listeners hear of it and details follow
 * through masterMoved().
 */
#include "Dataset.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "CellLoader.h"
#include "Connection.h"
#include "Filter.h"

namespace vt {

// What view() refers to when the master's current row has no group in this dataset, so that it can
// return a reference in that case too.
const std::vector<uint32_t> Dataset::kNoRows;
// The table that tableData_ points at while no rows are held: before opening, after closing and
// after an opening that failed.
TableData Dataset::kNoTable;

namespace {

// Cuts a field list at semicolons and trims spaces around the names, keeping their order. Empty
// parts are left out: " a ; b;;" gives "a" and "b", and an empty list gives no names.
std::vector<std::string> splitNames(std::string_view names) {
    std::vector<std::string> out;
    size_t start = 0;
    // The test is <= so that an empty text or a trailing semicolon gives one last, empty part,
    // which is dropped. The last part sets end to the size, so start becomes size + 1 and the loop
    // ends.
    while (start <= names.size()) {
        size_t end = names.find(';', start);
        if (end == std::string_view::npos) end = names.size();
        std::string_view part = names.substr(start, end - start);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
        if (!part.empty()) out.emplace_back(part);
        start = end + 1;
    }
    return out;
}

// Fifteen significant digits hide the last bits of a binary fraction, so 0.1 + 0.2 and 0.3 both
// give "0.3". Both sides of a master link use this form, and they have to agree for a detail row
// to find its group.
std::string formatReal(double d) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", d);
    return buf;
}

// Compares byte by byte, so texts of different byte length are never equal. The casts are needed
// because std::tolower is undefined for a negative char, which a byte above 127 can be.
bool equalsFold(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

const char* kClosed = "Cannot perform this operation on a closed dataset";

}  // namespace

// ---------------------------------------------------------------------------------------------- Field

const std::string& Field::name() const { return ds_->fieldInfo(index_).name; }
FieldKind Field::kind() const { return ds_->fieldInfo(index_).kind; }
int Field::width() const { return ds_->fieldInfo(index_).width; }
bool Field::isCalculated() const { return ds_->isCalculatedField(index_); }
// The readers below ask the dataset anew at every call. A Field kept in a variable therefore
// follows the cursor, and follows the edit buffer while a row is being edited; it holds no value
// of its own.
bool Field::isNull() const { return ds_->get(index_).isNull(); }
std::string Field::asString() const { return ds_->get(index_).toString(); }
int64_t Field::asInteger() const { return ds_->get(index_).toInt(); }
double Field::asDouble() const { return ds_->get(index_).toDouble(); }
Money Field::asMoney() const { return ds_->get(index_).toMoney(); }
Date Field::asDate() const { return ds_->get(index_).toDate(); }
bool Field::asBoolean() const { return ds_->get(index_).toBool(); }
Value Field::value() const { return ds_->get(index_); }
// Amounts are written with two decimals here, whereas asString() leaves their form to Value.
// Dataset::displayTextAt() does the same for a row that is not current, so the two should be
// changed together.
std::string Field::displayText() const {
    Value v = ds_->get(index_);
    if (v.type() == Value::Type::Money) return v.toMoney().toString(2);
    return v.toString();
}
// The setters return what Dataset::set() returns: false when the field's validator refused the
// value with Abort, in which case the old value is back in the buffer. Any other failure arrives
// as an exception.
bool Field::setString(std::string_view v) { return ds_->set(index_, Value(v)); }
bool Field::setInteger(int64_t v) { return ds_->set(index_, Value(v)); }
bool Field::setDouble(double v) { return ds_->set(index_, Value(v)); }
bool Field::setMoney(Money v) { return ds_->set(index_, Value(v)); }
bool Field::setDate(Date v) { return ds_->set(index_, Value(v)); }
bool Field::setBoolean(bool v) { return ds_->set(index_, Value(v)); }
bool Field::setValue(const Value& v) { return ds_->set(index_, v); }
// Clearing is an ordinary assignment of a null value, so the validator runs for it as well.
bool Field::clear() { return ds_->set(index_, Value()); }

// -------------------------------------------------------------------------------------------- Dataset

Dataset::Dataset(std::string name, std::string tableName)
    : name_(std::move(name)), table_(std::move(tableName)), tableData_(&kNoTable) {}

Dataset::~Dataset() {
    // No hooks run while the object goes away.
    beforeClose = afterClose = nullptr;
    beforeCancel = afterCancel = nullptr;
    beforeScroll = afterScroll = nullptr;
    listeners_.clear();
    if (active()) {
        // An edit still under way is given up with the object; nothing of it is written to the
        // file.
        state_ = DatasetState::Browse;
        close();
    }
    // Takes this dataset out of its master's list of details. It comes after close(), since
    // setMaster() on an active dataset would build the view again.
    setMaster(nullptr, {}, {});
    // The details outlive this object, so their pointers to it are cleared here; otherwise their
    // next view or link key would read a destroyed master.
    for (Dataset* d : details_) d->master_ = nullptr;
    dropScopedRead();
    if (conn_) conn_->detach(this);
}

// Changing the connection closes the dataset and does not open it again. Setting the connection it
// already has does nothing, so the rows stay.
void Dataset::setConnection(Connection* c) {
    if (c == conn_) return;
    if (active()) close();
    // The kept statement was prepared on the old connection's handle, so it is finalized before
    // that connection is let go.
    dropScopedRead();
    if (conn_) conn_->detach(this);
    conn_ = c;
    if (conn_) conn_->attach(this);
}

// A new table name closes the dataset, because the rows, fields and key column all belong to the
// old table. The caller opens it again.
void Dataset::setTableName(std::string t) {
    if (t == table_) return;
    if (active()) close();
    table_ = std::move(t);
}

// The names are not checked here. bindFields() looks for them when the fields are next bound and
// throws for one the table does not have.
void Dataset::setBoundFields(std::vector<std::string> names) { bound_ = std::move(names); }

// Calculated fields come after the stored columns, in the order they were added. With 5 stored
// columns, field 6 is the second calculated one and is found at calcRow_[6 - 5]. On an open
// dataset the new field is simply put at the end, so existing indexes stay valid.
void Dataset::addCalcField(std::string name, FieldKind kind, int width) {
    ColumnInfo ci;
    ci.name = std::move(name);
    ci.kind = kind;
    ci.width = width;
    calcDefs_.push_back(std::move(ci));
    if (active()) {
        FieldSlot slot;
        slot.info = calcDefs_.back();
        fields_.push_back(std::move(slot));
        // A cached row holds one value per calculated field known when it was computed. Kept any
        // longer, it would be too short for the new field and calcValue() would read past its end.
        calcCache_.clear();
    }
}

// The validator is remembered under the lower-case name, so it may be set before the dataset is
// open: bindFields() attaches it whenever the slots are built. If the field exists already, it
// takes effect at once.
void Dataset::setValidator(std::string_view field, std::function<void(Field)> validate) {
    std::string key(field);
    for (auto& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    pendingValidators_[key] = validate;
    int idx = fieldIndex(field);
    if (idx >= 0) fields_[idx].validate = std::move(validate);
}

void Dataset::checkActive() const {
    if (state_ == DatasetState::Inactive) throw DatabaseError(name_ + ": " + kClosed);
}

// ------------------------------------------------------------------------------------------- loading

namespace {

// Declared early for readScopedRows(); the body stands with the writing code further down, in the
// same unnamed namespace.
void bindValue(sqlite3_stmt* st, int i, const Value& v);

// The rows `st` selects, its first column the rowid. The columns are taken once the statement has stepped:
// a kept statement that the schema outdated is prepared again by that step, with the table's columns as
// they are now. The statement is reset however the read ends.
TableData readRows(sqlite3_stmt* st, sqlite3* db, const TableDef* def, const std::string& name, const std::string& sql) {
    struct Reset {
        sqlite3_stmt* s;
        ~Reset() {
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
        }
    } reset{st};
    int rc = sqlite3_step(st);
    // The first statement column is the rowid, so table column i is read from statement column i +
    // 1 throughout.
    const int n = sqlite3_column_count(st) - 1;
    TableData data;
    data.columns.reserve(n);
    for (int i = 0; i < n; ++i) {
        ColumnInfo ci;
        ci.name = sqlite3_column_name(st, i + 1);
        // A column found in the table definition takes its kind and width from there. The type
        // declared in the file decides only for columns the definition does not list, or when
        // there is no definition.
        const ColumnDef* cd = def ? def->column(ci.name) : nullptr;
        if (cd) {
            ci.kind = cd->kind;
            ci.width = cd->width;
        } else {
            ci.kind = kindFromDeclaredType(sqlite3_column_decltype(st, i + 1));
        }
        data.columns.push_back(ci);
        data.cols.emplace_back(ci.kind);
    }
    for (; rc == SQLITE_ROW; rc = sqlite3_step(st)) {
        data.rowid.push_back(sqlite3_column_int64(st, 0));
        // Rows are marked gone through this flag and not erased from the columns. Views, cursors
        // and editPhys_ hold physical row numbers, and erasing a row would shift the ones after
        // it.
        data.alive.push_back(1);
        for (int i = 0; i < n; ++i) appendCell(data.cols[i], st, i + 1);
        busyPulse();
    }
    // The error text is copied into the exception before the Reset object resets the statement,
    // since a later SQLite call may replace the message.
    if (rc != SQLITE_DONE) throw DatabaseError(name + ": " + sqlite3_errmsg(db) + " [" + sql + "]");
    return data;
}

// With a scope field the statement has one parameter, the value to match; without one it has none
// and selects the whole table.
std::string selectSql(const std::string& table, const std::string& scopeField) {
    std::string sql = "SELECT rowid, * FROM " + quoteIdent(table);
    // IS is used and not "=", because a scope value may be NULL: "= NULL" selects no row, while
    // "IS NULL" selects the rows that hold none.
    if (!scopeField.empty()) sql += " WHERE " + quoteIdent(scopeField) + " IS ?";
    return sql;
}

// Returns a statement that the caller owns and has to finalize. The flags let readScopedRows()
// mark the statement it keeps as long lived.
sqlite3_stmt* prepareSelect(sqlite3* db, const std::string& sql, const std::string& name, unsigned flags = 0) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(db, sql.c_str(), -1, flags, &st, nullptr) != SQLITE_OK) {
        // A failed prepare leaves the pointer null, and finalizing null does nothing, so this
        // needs no test.
        sqlite3_finalize(st);
        throw DatabaseError(name + ": " + sqlite3_errmsg(db) + " [" + sql + "]");
    }
    return st;
}

// The whole table as it is in the file now.
TableData readTable(Connection& conn, const std::string& table, const TableDef* def, const std::string& name) {
    const std::string sql = selectSql(table, {});
    sqlite3* db = conn.handle();
    sqlite3_stmt* st = prepareSelect(db, sql, name);
    // Finalizes the statement on the way out, also when readRows() throws. The reset inside
    // readRows() has run by then.
    struct Finalizer {
        sqlite3_stmt* s;
        ~Finalizer() { sqlite3_finalize(s); }
    } fin{st};
    return readRows(st, db, def, name, sql);
}

// Copies one cell between two columns of the same storage. Only the source's storage is looked at,
// so the target has to match; the scratch row in applyWrittenRows() is built from the table's own
// column kinds for that reason.
void copyCell(const ColumnStore& from, size_t r, ColumnStore& to, size_t phys) {
    if (from.isNull(r)) {
        to.setNull(phys);
        return;
    }
    switch (from.storage()) {
        case Storage::Int: to.setInt(phys, from.i64(r)); break;
        case Storage::Real: to.setReal(phys, from.f64(r)); break;
        case Storage::Text: to.setText(phys, from.text(r)); break;
    }
}

// More rows than this written since the last refresh: each view is ordered again instead of being mended
// row by row.
constexpr size_t kRowByRow = 512;

// At least this many rows written close together are read back by one statement over their span.
constexpr size_t kSpanRead = 32;

// Rows read back one statement each under one read lock: outside a transaction SQLite would take its lock
// and look at the file again for every statement.
class ReadTogether {
public:
    // A transaction is begun only in autocommit mode, that is, when none is open. Inside a
    // caller's transaction this object does nothing, as SQLite does not nest BEGIN and the COMMIT
    // would end the caller's work.
    explicit ReadTogether(Connection& c) : db_(c.handle()), own_(db_ && sqlite3_get_autocommit(db_)) {
        // If BEGIN fails the reads still run, each under a lock of its own. own_ is cleared so
        // that the destructor does not commit a transaction that was not started.
        if (own_ && sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) own_ = false;
    }
    ~ReadTogether() {
        // Autocommit is asked for again because SQLite may have rolled the transaction back after
        // an error, and then there is nothing left to commit.
        if (own_ && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    }
    ReadTogether(const ReadTogether&) = delete;
    ReadTogether& operator=(const ReadTogether&) = delete;

private:
    sqlite3* db_;
    bool own_;
};

}  // namespace

// The active datasets on this connection that hold the same store, this one included once it is
// open. While open() is still reading, the dataset is not yet active and so is missing from its
// own list, which applyWrittenRows() and readWholeTable() have to allow for.
std::vector<Dataset*> Dataset::sharers() {
    std::vector<Dataset*> out;
    if (!conn_ || !store_) return out;
    for (Dataset* d : conn_->datasets())
        if (d->active() && d->store_ == store_) out.push_back(d);
    return out;
}

// Compares the stores themselves and not the table names: two datasets over one table may hold
// different copies, for example when one of them has a row scope.
bool Dataset::sharesRowsWith(const Dataset& other) const {
    return active() && other.active() && store_ && store_ == other.store_;
}

// Makes the connection's shared copy of the table this dataset's rows, reading what changed since it was
// last brought up to date; without one, the table is read and becomes the shared copy.
void Dataset::acquireRows() {
    if (!conn_ || !conn_->connected()) throw DatabaseError(name_ + ": the connection is not open");
    if (table_.empty()) throw DatabaseError(name_ + ": no table name");
    def_ = findYearTable(table_);
    // A dataset with a row scope does not ask for the shared copy, which holds the whole table and
    // not its selection.
    std::shared_ptr<SharedTable> shared = scopeField_.empty() ? conn_->sharedTable(table_) : nullptr;
    if (!scopeField_.empty()) {
        readScopedRows();
    } else if (shared) {
        store_ = shared;
        tableData_ = &store_->data;
        std::vector<int64_t> rows;
        // True with an empty list means the copy is already up to date. True with rows means that
        // reading those is enough. False means the rows cannot be named, and the table is read
        // whole.
        if (conn_->takeWrittenRows(*store_, rows)) {
            if (!rows.empty()) applyWrittenRows(rows);
        } else {
            readWholeTable(true);
        }
    } else {
        readWholeTable(false);
    }
    // The key column decides how rows are found for UPDATE and DELETE. It stays -1 when the table
    // has no definition or the definition has no key, and the rowid is used then.
    keyColumn_ = -1;
    if (def_) {
        if (const ColumnDef* k = def_->keyColumn()) keyColumn_ = data().columnIndex(k->name);
    }
}

// The rows of the scope, in a copy of this dataset's own: the connection does not know it, so no other
// dataset takes it and the rows written through it are logged for the copies that others share.
void Dataset::readScopedRows() {
    sqlite3* db = conn_->handle();
    const std::string sql = selectSql(table_, scopeField_);
    // The kept statement is good for one SQL text on one database handle. A change of table, scope
    // field or handle makes it useless; a change of the scope value alone does not, since that is
    // a parameter.
    if (scopedRead_ && (sql != scopedReadSql_ || sqlite3_db_handle(scopedRead_) != db)) dropScopedRead();
    // A read that starts while this one is still going (from the event loop a long read lets turn) gets a
    // statement of its own.
    sqlite3_stmt* once = nullptr;
    struct Finalizer {
        // A reference to the pointer, because the statement is assigned after this object is made.
        // When the kept statement is used it stays null, and finalizing null does nothing.
        sqlite3_stmt*& s;
        ~Finalizer() { sqlite3_finalize(s); }
    } fin{once};
    sqlite3_stmt* st = nullptr;
    if (scopedReadBusy_) {
        st = once = prepareSelect(db, sql, name_);
    } else {
        if (!scopedRead_) {
            scopedRead_ = prepareSelect(db, sql, name_, SQLITE_PREPARE_PERSISTENT);
            scopedReadSql_ = sql;
        }
        st = scopedRead_;
    }
    bindValue(st, 1, scopeValue_);
    auto shared = std::make_shared<SharedTable>();
    shared->table = table_;
    {
        // The read that uses the kept statement owns the busy flag. A nested read with its own
        // statement must leave the flag alone, or the kept statement could be dropped or stepped
        // again while the outer read is still going through it.
        const bool mine = !once;
        if (mine) scopedReadBusy_ = true;
        struct Done {
            bool& busy;
            bool mine;
            ~Done() {
                if (mine) busy = false;
            }
        } done{scopedReadBusy_, mine};
        shared->data = readRows(st, db, def_, name_, sql);
    }
    // The rows were read into a local copy first, so store_ changes only once the read has
    // succeeded.
    store_ = std::move(shared);
    tableData_ = &store_->data;
}

// While a read is stepping through the kept statement it is left as it is, since finalizing it
// then would take it away from under readRows(). Called with no statement kept, this does nothing.
void Dataset::dropScopedRead() {
    if (scopedReadBusy_) return;
    sqlite3_finalize(scopedRead_);
    scopedRead_ = nullptr;
    scopedReadSql_.clear();
}

// Limits the dataset to the rows whose field holds the given value; an empty field name lifts the
// limit, and the value is then ignored. A real change closes the dataset, and the rows are chosen
// at the next open().
void Dataset::setRowScope(std::string field, Value value) {
    if (field == scopeField_ && (field.empty() || value == scopeValue_)) return;
    if (active()) close();
    scopeField_ = std::move(field);
    scopeValue_ = scopeField_.empty() ? Value() : std::move(value);
}

// Reads the whole table. With `shareIt` the copy this dataset holds is read again in place for every
// dataset that shares it, each keeping its current row; a sharer in the middle of an edit keeps the old
// copy until it refreshes itself, and this dataset moves to a new one.
void Dataset::readWholeTable(bool shareIt) {
    // The table is read into a local copy first, so a failed read leaves the shared rows and the
    // views as they were. The sharers are gathered after it, because a long read lets the event
    // loop turn and they may change meanwhile.
    TableData fresh = readTable(*conn_, table_, def_, name_);
    std::vector<Dataset*> others;
    if (shareIt && store_) {
        for (Dataset* d : sharers())
            if (d != this) others.push_back(d);
    }
    const bool editing = std::any_of(others.begin(), others.end(), [](Dataset* d) {
        return d->state_ == DatasetState::Edit || d->state_ == DatasetState::Insert;
    });
    if (!shareIt || !store_ || editing || !store_->tracked) {
        store_ = std::make_shared<SharedTable>();
        store_->table = table_;
        conn_->share(store_);
        store_->data = std::move(fresh);
        store_->mark = conn_->mark(table_);
        // Only this dataset moves to the new copy. The others still hold the old one through their
        // own store_, which keeps it alive for their views.
        tableData_ = &store_->data;
        return;
    }
    // The current rows are remembered by rowid and not by physical number, because a fresh read
    // numbers the rows anew. This has to be done before the old data is overwritten.
    std::vector<std::pair<Dataset*, std::optional<int64_t>>> keep;
    for (Dataset* d : others) {
        std::optional<int64_t> rowid;
        size_t phys = 0;
        if (d->currentRowOf(phys)) rowid = data().rowid[phys];
        keep.emplace_back(d, rowid);
    }
    store_->data = std::move(fresh);
    store_->mark = conn_->mark(table_);
    // The others build their views here. This dataset's own view is not touched: open() and
    // refresh() build it once the fields and the filter fit the new columns.
    for (auto& [d, rowid] : keep) d->rowsReplaced(rowid.value_or(0), rowid.has_value());
}

// The shared copy was read again: this view is built anew over it.
void Dataset::rowsReplaced(int64_t keepRowid, bool keep) {
    // The filter, the order and the link refer to columns by number, and a fresh read may have
    // brought other columns, so they are worked out from their texts again before the view is
    // built.
    filter_.reset();
    if (filtered_ && filterText_.find_first_not_of(" \t") != std::string::npos)
        filter_ = CompiledFilter::compile(filterText_, data());
    indexCols_ = resolveFields(indexNames_);
    if (master_) detailCols_ = resolveFields(detailFieldNames_);
    calcCache_.clear();
    // Without a position currentRowOf() stops before it looks at the old row numbers, which mean
    // nothing in the new data.
    pos_ = -1;
    rebuildView(false);
    if (keep) {
        // The view is not ordered by rowid, so the row is looked for from the front. If it is
        // gone, the cursor stays on the first row, where rebuildView() put it.
        const auto& v = view();
        for (size_t i = 0; i < v.size(); ++i)
            if (data().rowid[v[i]] == keepRowid) { pos_ = static_cast<int>(i); break; }
        if (pos_ < 0 && !v.empty()) pos_ = 0;
        eof_ = bof_ = v.empty();
    }
    notify(DatasetEvent::DataChanged);
    if (afterScroll) afterScroll(*this);
    for (Dataset* d : details_) d->masterMoved();
}

// Rows of the shared copy changed under this view (through another dataset, or read again): the current
// row stays current when it is still visible, and the controls and details hear of it.
void Dataset::storeChanged(size_t keepPhys, bool keep) {
    // The cache goes even if the current row did not change, because a calculated field may read
    // other rows or other datasets.
    calcCache_.clear();
    if (viewStale_) {
        // Its rows are chosen afresh when it is next looked at.
        staleKeep_ = staleKeep_ && keep;
        notify(DatasetEvent::DataChanged);
        return;
    }
    const auto& v = view();
    // keepPhys was taken by the caller before the change. The row may have moved within the view,
    // so its place is searched for again; the halving works because the view is kept in the order
    // of lessRow().
    if (keep) {
        auto it = std::lower_bound(v.begin(), v.end(), static_cast<uint32_t>(keepPhys),
                                   [this](uint32_t a, uint32_t b) { return lessRow(a, b); });
        if (it != v.end() && *it == keepPhys) pos_ = static_cast<int>(it - v.begin());
    }
    // When the current row is gone, the position stays and now shows the row that followed. Past
    // the end it moves to the last row: with the cursor at 4 in five rows and one row dropped, it
    // becomes 3.
    if (pos_ >= static_cast<int>(v.size())) pos_ = static_cast<int>(v.size()) - 1;
    if (pos_ < 0 && !v.empty()) pos_ = 0;
    eof_ = v.empty() || pos_ >= static_cast<int>(v.size());
    bof_ = v.empty() || pos_ == 0;
    notify(DatasetEvent::DataChanged);
    if (afterScroll) afterScroll(*this);
    for (Dataset* d : details_) d->masterMoved();
}

// Whether `written` rows read back are better had by reading the whole shared copy again in place: when
// they are at least half of it, and no view over it holds an edit (which would keep the old copy).
bool Dataset::readsWholeInstead(size_t written) {
    // With 600 written rows out of 1000 the table is read whole, as 1200 is not below 1000. With
    // 600 out of 2000 the rows are read back singly or by span. Fewer than kRowByRow rows never
    // lead to a whole read.
    if (!store_ || !store_->tracked || written < kRowByRow || written * 2 < data().rowCount()) return false;
    // This dataset is tested like the others when it is active, so its own unfinished edit also
    // prevents the replacement.
    for (Dataset* d : sharers())
        if (d->state_ == DatasetState::Edit || d->state_ == DatasetState::Insert) return false;
    return true;
}

// Reads the given rows again from the file into the shared copy: changed rows take their new values,
// rows no longer there go, new rows are added; every view over the copy is mended.
void Dataset::applyWrittenRows(const std::vector<int64_t>& rowids) {
    TableData& t = data();
    std::vector<Dataset*> views = sharers();
    // Each view's current row is taken before anything changes. pos_ is only an index into the
    // view, and after rows are dropped or inserted it would point at a different row.
    struct Kept {
        Dataset* d;
        size_t phys;
        bool keep;
    };
    std::vector<Kept> kept;
    for (Dataset* d : views) {
        size_t phys = 0;
        const bool k = d->currentRowOf(phys);
        kept.push_back({d, phys, k});
    }
    if (readsWholeInstead(rowids.size())) {
        // Most of the table was written (a command that rewrote every leg): every view is ordered again
        // either way, and reading the table whole spares matching each written row to its place.
        std::optional<int64_t> mine;
        // readWholeTable() keeps the current rows of the other views itself, so only this
        // dataset's rowid is needed here. It has to be read before the data is replaced.
        for (const Kept& k : kept)
            if (k.d == this && k.keep) mine = t.rowid[k.phys];
        readWholeTable(true);
        if (active()) rowsReplaced(mine.value_or(0), mine.has_value());
        return;
    }
    // Stale views choose their rows afresh anyway; only the others are mended.
    std::vector<Dataset*> mend;
    for (Dataset* d : views)
        if (!d->viewStale_) mend.push_back(d);
    const bool rowByRow = rowids.size() <= kRowByRow;
    // Mended row by row, a view that neither showed nor shows any of the rows is left unchanged and is not
    // told (the dataset refreshing always is).
    std::unordered_map<Dataset*, bool> concerned;
    for (Dataset* d : views) concerned[d] = !rowByRow || d->viewStale_ || d == this;
    const bool sorted = std::is_sorted(t.rowid.begin(), t.rowid.end());
    auto physOf = [&](int64_t rowid) -> std::optional<size_t> {
        if (sorted) {
            auto it = std::lower_bound(t.rowid.begin(), t.rowid.end(), rowid);
            if (it != t.rowid.end() && *it == rowid) return static_cast<size_t>(it - t.rowid.begin());
            return std::nullopt;
        }
        auto it = std::find(t.rowid.begin(), t.rowid.end(), rowid);
        if (it == t.rowid.end()) return std::nullopt;
        return static_cast<size_t>(it - t.rowid.begin());
    };

    const std::string sql = "SELECT rowid, * FROM " + quoteIdent(table_) + " WHERE rowid = ?";
    sqlite3_stmt* st = conn_->prepare(sql);
    const size_t n = t.columns.size();
    if (static_cast<size_t>(sqlite3_column_count(st)) != n + 1) {
        // The table's columns changed under us: read it whole.
        readWholeTable(true);
        return;
    }
    // One row of the table's column kinds, into which each row is read before it goes to the
    // store. The old values thus stay in place until the views have dropped the row, which they
    // find by those values.
    TableData scratch;
    for (const ColumnInfo& c : t.columns) scratch.cols.emplace_back(c.kind);
    std::vector<size_t> added;
    std::optional<ReadTogether> together;
    // For a single row there is nothing to share a lock with, so no transaction is begun.
    if (rowids.size() > 1) together.emplace(*conn_);
    // One row read back (`found`: its values are in the scratch row) or found gone.
    auto apply = [&](int64_t rowid, bool found) {
        const std::optional<size_t> phys = physOf(rowid);
        if (phys) {
            // The order matters: a view finds the row through its old order and link values, so it
            // is dropped before the cells are overwritten and put back afterwards by reviewRow(),
            // which uses the new values.
            if (rowByRow)
                for (Dataset* d : mend)
                    if (d->qualifies(*phys)) {
                        d->dropRow(*phys);
                        concerned[d] = true;
                    }
            if (found) {
                for (size_t i = 0; i < n; ++i) copyCell(scratch.cols[i], 0, t.cols[i], *phys);
                // SQLite may give the rowid of a deleted row to a new one. Such a row takes over
                // the old physical place and comes alive again.
                t.alive[*phys] = 1;
            } else {
                t.alive[*phys] = 0;
            }
            if (rowByRow && found)
                for (Dataset* d : mend) {
                    if (d->qualifies(*phys)) concerned[d] = true;
                    d->reviewRow(*phys);
                }
        } else if (found) {
            // A rowid not yet in the store gets the next physical number, the row count before
            // anything is pushed. The columns, rowid and alive all grow by one here, as they have
            // to stay equally long.
            const size_t p = t.rowCount();
            for (size_t i = 0; i < n; ++i) {
                // The cell has to exist before copyCell() can set it, so a null is pushed first.
                t.cols[i].pushNull();
                copyCell(scratch.cols[i], 0, t.cols[i], p);
            }
            t.rowid.push_back(rowid);
            t.alive.push_back(1);
            if (rowByRow)
                for (Dataset* d : mend) {
                    if (d->qualifies(p)) concerned[d] = true;
                    d->reviewRow(p);
                }
        }
    };
    // The scratch columns are emptied first, so the row read lands at index 0, where apply() takes
    // it from.
    auto takeRow = [&](sqlite3_stmt* from) {
        for (ColumnStore& c : scratch.cols) c.clear();
        for (size_t i = 0; i < n; ++i) appendCell(scratch.cols[i], from, static_cast<int>(i) + 1);
    };
    // Many rows close together (a command that rewrote a whole table, or appended to it) are read by one
    // statement over their span, the few rows between them that were not written passed over.
    const bool span = rowids.size() >= kSpanRead &&
                      static_cast<uint64_t>(rowids.back() - rowids.front()) < 2 * static_cast<uint64_t>(rowids.size());
    // The rowids have to be in ascending order, since the first and last are taken as the bounds.
    // Forty rows from 100 to 139 span 39, less than 80, and are read by one statement; forty rows
    // from 100 to 180 span 80 and are read one by one.
    if (span) {
        const std::string spanSql = "SELECT rowid, * FROM " + quoteIdent(table_) + " WHERE rowid BETWEEN ? AND ?";
        sqlite3_stmt* all = conn_->prepare(spanSql);
        sqlite3_bind_int64(all, 1, rowids.front());
        sqlite3_bind_int64(all, 2, rowids.back());
        size_t next = 0;
        int rc;
        while ((rc = sqlite3_step(all)) == SQLITE_ROW) {
            const int64_t rowid = sqlite3_column_int64(all, 0);
            // The table and the list are walked side by side in rowid order. A listed rowid that
            // the table has already passed is no longer there: with 5, 6, 7 listed and only 5 and
            // 7 read, 6 is applied as gone when 7 arrives.
            for (; next < rowids.size() && rowids[next] < rowid; ++next) apply(rowids[next], false);
            if (next < rowids.size() && rowids[next] == rowid) {
                takeRow(all);
                apply(rowid, true);
                ++next;
            }
        }
        // The message is copied before the statement is reset, because the reset may replace it.
        if (rc != SQLITE_DONE) {
            std::string msg = sqlite3_errmsg(conn_->handle());
            sqlite3_reset(all);
            throw DatabaseError(name_ + ": " + msg + " [" + spanSql + "]");
        }
        sqlite3_reset(all);
        sqlite3_clear_bindings(all);
        // What is left of the list lies beyond the last row the table returned, so those rows are
        // gone too.
        for (; next < rowids.size(); ++next) apply(rowids[next], false);
    } else {
        for (int64_t rowid : rowids) {
            // After a row was found the statement still stands on it, and SQLite refuses new
            // bindings until it is reset.
            sqlite3_reset(st);
            sqlite3_bind_int64(st, 1, rowid);
            const int rc = sqlite3_step(st);
            if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
                std::string msg = sqlite3_errmsg(conn_->handle());
                sqlite3_reset(st);
                throw DatabaseError(name_ + ": " + msg + " [" + sql + "]");
            }
            if (rc == SQLITE_ROW) takeRow(st);
            apply(rowid, rc == SQLITE_ROW);
        }
    }
    // The statement is reset before the read transaction is committed, so that it does not hold
    // the read open any longer.
    sqlite3_reset(st);
    together.reset();
    for (const Kept& k : kept) {
        // Beyond kRowByRow rows the views were not mended on the way, so each one is built again
        // here. Stale views wait until they are looked at.
        if (!rowByRow && !k.d->viewStale_) k.d->rebuildView(false);
        if (concerned[k.d])
            k.d->storeChanged(k.phys, k.keep && t.alive[k.phys]);
        else
            k.d->calcCache_.clear();
    }
}

// Builds the field slots from the columns now in the store. The bound names are checked first, so
// a missing one throws while the old slots are still whole.
void Dataset::bindFields() {
    for (const std::string& b : bound_) {
        if (data().columnIndex(b) < 0)
            throw DatabaseError(name_ + ": Field '" + b + "' not found in table '" + table_ + "'");
    }
    // The stored columns come first, in table order, so a stored field's index equals its column
    // number. edit(), writeRow() and movesRow() depend on this when they use one index for both
    // the buffer and the columns.
    fields_.clear();
    for (size_t i = 0; i < data().columns.size(); ++i) {
        FieldSlot s;
        s.info = data().columns[i];
        s.column = static_cast<int>(i);
        fields_.push_back(std::move(s));
    }
    for (const ColumnInfo& c : calcDefs_) {
        FieldSlot s;
        s.info = c;
        fields_.push_back(std::move(s));
    }
    // The slots are new, so validators set earlier are attached again by lower-case name. One
    // without a matching field simply waits for a later binding.
    for (FieldSlot& s : fields_) {
        std::string key = s.info.name;
        for (auto& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        auto it = pendingValidators_.find(key);
        if (it != pendingValidators_.end()) s.validate = it->second;
    }
}

// Turns a semicolon list into column numbers in the order given, and throws for an unknown name.
// Only stored columns are searched, so a calculated field cannot serve for the order, the link or
// locate().
std::vector<int> Dataset::resolveFields(std::string_view names) const {
    std::vector<int> out;
    for (const std::string& n : splitNames(names)) {
        int idx = data().columnIndex(n);
        if (idx < 0) throw DatabaseError(name_ + ": Field '" + n + "' not found");
        out.push_back(idx);
    }
    return out;
}

void Dataset::open() {
    if (active()) return;
    if (beforeOpen) {
        // Abort from the hook stops the opening quietly: the dataset stays closed and the caller
        // gets no exception. A caller that needs to know has to ask active() afterwards.
        try {
            beforeOpen(*this);
        } catch (const Abort&) {
            return;
        }
    }
    try {
        acquireRows();
        bindFields();
        filter_.reset();
        if (filtered_ && filterText_.find_first_not_of(" \t") != std::string::npos)
            filter_ = CompiledFilter::compile(filterText_, data());
        indexCols_ = resolveFields(indexNames_);
        detailCols_.clear();
        if (master_) detailCols_ = resolveFields(detailFieldNames_);
    } catch (...) {
        // The state is still Inactive here, so letting go of the rows is enough for a later open()
        // to start afresh.
        store_.reset();
        tableData_ = &kNoTable;
        throw;
    }
    // The dataset counts as active only once the rows, fields, filter and order are all in place.
    // From here on sharers() includes it, and the hooks and listeners below can read it.
    state_ = DatasetState::Browse;
    calcCache_.clear();
    pos_ = -1;
    rebuildView(false);
    if (afterOpen) afterOpen(*this);
    notify(DatasetEvent::Opened);
    if (afterScroll) afterScroll(*this);
    for (Dataset* d : details_) d->masterMoved();
}

// Ends without posting: an unfinished edit is thrown away with the buffer. An exception from
// beforeClose passes through before anything was changed, so the dataset then stays open.
void Dataset::close() {
    if (!active()) return;
    if (beforeClose) beforeClose(*this);
    buffer_.clear();
    changed_.clear();
    modified_ = false;
    state_ = DatasetState::Inactive;
    // Gives up this dataset's hold on the rows. Other datasets sharing them keep theirs and are
    // not affected.
    store_.reset();
    tableData_ = &kNoTable;
    fields_.clear();
    rows_.clear();
    groups_.clear();
    curView_ = nullptr;
    viewStale_ = false;
    calcCache_.clear();
    filter_.reset();
    pos_ = -1;
    eof_ = bof_ = true;
    if (afterClose) afterClose(*this);
    notify(DatasetEvent::Closed);
    // With their master closed, linkKeyOfMaster() gives the details the key for no group, and they
    // show no rows.
    for (Dataset* d : details_) d->masterMoved();
}

// Brings the rows up to date and tries to stay on the same row. A pending edit is posted first; if
// the post is refused, checkBrowse() throws Abort and nothing is read.
void Dataset::refresh() {
    checkActive();
    checkBrowse("refresh");
    int64_t keepRowid = 0;
    size_t keepPhys = 0;
    const bool keep = currentRowOf(keepPhys);
    if (keep) keepRowid = data().rowid[keepPhys];
    // A dataset with a row scope also fails the comparison below, since its store is its own. It
    // takes the last branch, where acquireRows() reads the scope again.
    const std::shared_ptr<SharedTable> shared = conn_ && conn_->connected() ? conn_->sharedTable(table_) : nullptr;
    if (shared && shared == store_) {
        std::vector<int64_t> rows;
        if (conn_->takeWrittenRows(*store_, rows)) {
            // Only the written rows were read again: this view is mended like the others.
            if (!rows.empty()) applyWrittenRows(rows);
            else {
                // Nothing was written, but calculated fields may read more than the row.
                calcCache_.clear();
                notify(DatasetEvent::DataChanged);
                if (afterScroll) afterScroll(*this);
                for (Dataset* d : details_) d->masterMoved();
            }
            return;
        }
        readWholeTable(true);
    } else {
        // This dataset kept an older copy (it was editing when the others read the table again); its
        // view is built anew over the current one.
        rows_.clear();
        groups_.clear();
        curView_ = nullptr;
        pos_ = -1;
        store_.reset();
        tableData_ = &kNoTable;
        acquireRows();
    }
    // The table may have been read with other columns, so the slots are made anew before the view
    // is. A bound field that has disappeared is reported here.
    bindFields();
    rowsReplaced(keepRowid, keep);
}

// Called while the connection is going away: an edit is dropped, the rows are let go and the kept
// statement is finalized, as it must not outlive the database handle.
void Dataset::connectionClosing() {
    state_ = active() ? DatasetState::Browse : state_;
    close();
    dropScopedRead();
}

// After a rollback the store may hold values the file no longer has, so an edit is dropped and the
// rows are refreshed. While writing_ is set, the rollback comes from this dataset's own failed
// post(), and the edit is kept for the user to correct.
void Dataset::afterRollback() {
    if (!active() || writing_) return;
    if (state_ == DatasetState::Edit || state_ == DatasetState::Insert) {
        state_ = DatasetState::Browse;
        buffer_.clear();
        changed_.clear();
        modified_ = false;
    }
    refresh();
}

// ------------------------------------------------------------------------------------------- the view

const std::vector<uint32_t>& Dataset::view() const {
    // The rows to show, in order: rows_ without a master, otherwise the group that belongs to the
    // master's current row. The reference is good only until the view changes, so callers take it
    // again after a hook or a rebuild.
    settleView();
    if (!master_) return rows_;
    // Field reads go through here on every access: the group is looked up once per master move.
    if (!curView_) {
        // curView_ may point at kNoRows, so it has to be set to null whenever currentGroup_ or
        // groups_ changes. Left in place, it would hide a group that has since been added.
        auto it = groups_.find(currentGroup_);
        curView_ = it == groups_.end() ? &kNoRows : &it->second;
    }
    return *curView_;
}

// The same list for changing it. With a master, a missing group is created empty, and curView_ is
// dropped because it may still point at kNoRows.
std::vector<uint32_t>& Dataset::viewMut() {
    if (!master_) return rows_;
    curView_ = nullptr;
    return groups_[currentGroup_];
}

// There is no range check here: the caller has to know that pos_ lies within the view, as
// currentRowOf() and get() make sure of first.
size_t Dataset::currentPhys() const { return view()[static_cast<size_t>(pos_)]; }

// Whether a row is alive and passes the filter. The master link plays no part: for a detail
// dataset, true means that the row belongs to one of its groups, not that it is in the one shown.
bool Dataset::qualifies(size_t phys) const {
    if (!data().alive[phys]) return false;
    return !filter_ || filter_->matches(data(), phys);
}

bool Dataset::lessRow(size_t a, size_t b) const { return lessRowFrom(a, b, 0); }

// Compares two rows on the index fields from number "first" on, with NULL before any value.
// Callers that have already grouped rows by the first field pass 1 and skip it.
bool Dataset::lessRowFrom(size_t a, size_t b, size_t first) const {
    for (size_t k = first; k < indexCols_.size(); ++k) {
        const ColumnStore& col = data().cols[indexCols_[k]];
        bool na = col.isNull(a), nb = col.isNull(b);
        if (na || nb) {
            if (na != nb) return na;
            continue;
        }
        switch (col.storage()) {
            case Storage::Int:
                if (col.i64(a) != col.i64(b)) return col.i64(a) < col.i64(b);
                break;
            case Storage::Real:
                if (col.f64(a) != col.f64(b)) return col.f64(a) < col.f64(b);
                break;
            case Storage::Text: {
                int r = col.text(a).compare(col.text(b));
                if (r != 0) return r < 0;
                break;
            }
        }
    }
    // Rows equal on all fields keep the order of the table, so row 4 comes before row 7. That
    // makes the order total, and std::lower_bound can find one particular row and not just one of
    // its equals.
    return a < b;
}

// The text key under which a detail row is grouped. linkKeyOfMaster() has to produce the same text
// for the matching master row, so a change in one needs the same change in the other.
std::string Dataset::linkKeyOfRow(size_t phys) const {
    std::string key;
    for (size_t i = 0; i < detailCols_.size(); ++i) {
        if (i) key.push_back('\x1f');
        const ColumnStore& col = data().cols[detailCols_[i]];
        // NULL has a mark of its own, so that rows without a link value form a group apart from
        // rows with an empty text.
        if (col.isNull(phys)) {
            key.push_back('\x01');
            continue;
        }
        switch (col.storage()) {
            case Storage::Int: key += std::to_string(col.i64(phys)); break;
            case Storage::Real: key += formatReal(col.f64(phys)); break;
            case Storage::Text: key += col.text(phys); break;
        }
    }
    return key;
}

// The key of the group to show for the master's current row. A closed or empty master, one without
// a position, or one with no link fields gives "\x02", a key that stands for no group.
std::string Dataset::linkKeyOfMaster() const {
    if (!master_ || !master_->active() || master_->recordCount() == 0 || master_->pos_ < 0) return std::string("\x02");
    if (masterFields_.empty()) return std::string("\x02");
    std::string key;
    for (size_t i = 0; i < detailCols_.size() && i < masterFields_.size(); ++i) {
        if (i) key.push_back('\x1f');
        Value v = master_->get(masterFields_[i]);
        if (v.isNull()) return std::string("\x02");  // a NULL master value shows no detail rows
        const ColumnStore& col = data().cols[detailCols_[i]];
        // The master's value is converted to the detail column's kind, so fields of different
        // kinds can be linked. An integer 5 in the master against an amount column becomes the
        // units of the amount 5, the form in which the detail rows are keyed.
        switch (col.kind()) {
            case FieldKind::Money: key += std::to_string(v.toMoney().units()); break;
            case FieldKind::Date: key += std::to_string(v.toDate().serial()); break;
            case FieldKind::Double: key += formatReal(v.toDouble()); break;
            case FieldKind::Text:
            case FieldKind::Memo:
            case FieldKind::Untyped: key += v.toString(); break;
            default: key += std::to_string(v.toInt()); break;
        }
    }
    return key;
}

void Dataset::sortOnFirstText(std::vector<uint32_t>& rows) const {
    // The rows ordered on their texts directly, NULLs first; only rows with the same text are compared on
    // the fields after it.
    const ColumnStore& col = data().cols[indexCols_[0]];
    // The views point into the column's own text, which does not change during the sort. Pairs
    // compare on the text and then on the row number, so rows 0, 1, 2 with texts B, A, A come out
    // as 1, 2, 0.
    std::vector<std::pair<std::string_view, uint32_t>> keyed;
    std::vector<uint32_t> nulls;
    keyed.reserve(rows.size());
    for (uint32_t r : rows) {
        if (col.isNull(r)) nulls.push_back(r);
        else keyed.emplace_back(col.text(r), r);
    }
    std::sort(keyed.begin(), keyed.end());
    // Rows without a text are equal on the first field, so the fields after it decide, just as
    // within a run of equal texts.
    sortRowsFrom(nulls, 1);
    rows = std::move(nulls);
    std::vector<uint32_t> same;
    for (size_t i = 0; i < keyed.size();) {
        size_t j = i + 1;
        while (j < keyed.size() && keyed[j].first == keyed[i].first) ++j;
        // A text that occurs once needs no further comparison. Longer runs are ordered on the
        // fields from the second on before they are added.
        if (j - i == 1) {
            rows.push_back(keyed[i].second);
        } else {
            same.clear();
            for (size_t k = i; k < j; ++k) same.push_back(keyed[k].second);
            sortRowsFrom(same, 1);
            rows.insert(rows.end(), same.begin(), same.end());
        }
        i = j;
    }
    busyPulse(static_cast<unsigned>(keyed.size()));
}

// Orders rows whose index fields before `first` are equal, as lessRow would. When the remaining fields are
// all held as integers (periods, dates, amounts) their values are gathered once per row and the sort
// compares those in place, instead of reaching into the columns at every comparison.
void Dataset::sortRowsFrom(std::vector<uint32_t>& rows, size_t first) const {
    // With no fields left to compare the rows stay as they came. The callers pass them in
    // ascending physical order, which is what lessRow() would give for equal rows.
    if (rows.size() < 2 || first >= indexCols_.size()) return;
    const size_t k = indexCols_.size() - first;
    // The key has room for six numbers, two per field, so at most three fields fit. More fields,
    // or one not held as an integer, go through lessRowFrom().
    bool ints = k <= 3;
    for (size_t i = first; i < indexCols_.size() && ints; ++i) ints = data().cols[indexCols_[i]].storage() == Storage::Int;
    if (!ints) {
        std::sort(rows.begin(), rows.end(), [this, first](uint32_t a, uint32_t b) { return lessRowFrom(a, b, first); });
        return;
    }
    struct Key {
        std::array<int64_t, 6> v{};  // per field: 0 for NULL (which comes first) or 1, then the value
        uint32_t phys;
    };
    std::vector<Key> keys(rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        keys[r].phys = rows[r];
        for (size_t i = 0; i < k; ++i) {
            const ColumnStore& col = data().cols[indexCols_[first + i]];
            const bool null = col.isNull(rows[r]);
            // The pair puts NULL first without a special case: NULL becomes (0, 0) and the value
            // -3 becomes (1, -3), which is greater because 1 is above 0. Two NULLs are equal, and
            // the next field decides.
            keys[r].v[2 * i] = null ? 0 : 1;
            keys[r].v[2 * i + 1] = null ? 0 : col.i64(rows[r]);
        }
    }
    const size_t width = 2 * k;
    std::sort(keys.begin(), keys.end(), [width](const Key& a, const Key& b) {
        for (size_t i = 0; i < width; ++i)
            if (a.v[i] != b.v[i]) return a.v[i] < b.v[i];
        // The same tie rule as in lessRowFrom(). Without it, a later search by halving could miss
        // rows with equal fields.
        return a.phys < b.phys;
    });
    for (size_t r = 0; r < rows.size(); ++r) rows[r] = keys[r].phys;
}

// Gives the physical number of the current row, or false when there is none. For a stale view it
// answers from what markViewStale() noted, so that asking does not make the view settle.
bool Dataset::currentRowOf(size_t& phys) const {
    if (viewStale_) {
        phys = staleKeepPhys_;
        return staleKeep_;
    }
    if (pos_ < 0 || pos_ >= static_cast<int>(view().size())) return false;
    phys = currentPhys();
    return true;
}

// Puts off the rebuild until view() is next called, so several changes with no look in between
// cost one rebuild. The current row is noted at the first mark, while pos_ still fits the old
// view.
void Dataset::markViewStale() {
    if (!viewStale_) {
        staleKeep_ = currentRowOf(staleKeepPhys_);
        viewStale_ = true;
    }
}

void Dataset::rebuildView(bool keepCurrent) {
    size_t keepPhys = 0;
    // The current row is asked for before viewStale_ is cleared, because for a stale view the
    // answer comes from the noted row and pos_ no longer counts.
    bool keep = currentRowOf(keepPhys) && keepCurrent;
    viewStale_ = false;
    buildView(keep, keepPhys);
}

// Chooses the rows, puts them in order and sets the cursor. They are gathered in ascending
// physical order, which the sorting below relies on for ties. The branches differ only in cost,
// since each result follows lessRow().
void Dataset::buildView(bool keep, size_t keepPhys) {

    std::vector<uint32_t> order;
    order.reserve(data().rowCount());
    const size_t n = data().rowCount();
    if (filter_) {
        for (size_t r = 0; r < n; ++r) {
            if (data().alive[r] && filter_->matches(data(), r)) order.push_back(static_cast<uint32_t>(r));
            busyPulse();
        }
    } else {
        for (size_t r = 0; r < n; ++r)
            if (data().alive[r]) order.push_back(static_cast<uint32_t>(r));
    }
    if (master_) {
        // Grouped first, then each group ordered: the groups are small, which makes this far cheaper than
        // ordering the whole table, and the result is the same since the order is total.
        groups_.clear();
        curView_ = nullptr;
        const bool oneTextLink = detailCols_.size() == 1 && data().cols[detailCols_[0]].storage() == Storage::Text;
        if (oneTextLink) {
            // The usual link (legs by account): group on the texts in place, without a key per row.
            const ColumnStore& col = data().cols[detailCols_[0]];
            // The keys point into the column's text and live only as long as this block. groups_
            // outlives it and gets a string of its own for each group.
            std::unordered_map<std::string_view, uint32_t> ids;
            std::vector<std::vector<uint32_t>> lists;
            std::vector<uint32_t> nulls;
            for (uint32_t r : order) {
                if (col.isNull(r)) {
                    nulls.push_back(r);
                    continue;
                }
                auto [it, added] = ids.emplace(col.text(r), static_cast<uint32_t>(lists.size()));
                if (added) lists.emplace_back();
                lists[it->second].push_back(r);
            }
            for (auto& [text, id] : ids) groups_.emplace(std::string(text), std::move(lists[id]));
            // The same mark that linkKeyOfRow() gives a NULL link, so that dropRow() and
            // reviewRow() later find these rows in the same group.
            if (!nulls.empty()) groups_.emplace(std::string("\x01"), std::move(nulls));
        } else {
            for (uint32_t r : order) groups_[linkKeyOfRow(r)].push_back(r);
        }
        // Rows of one group agree on the link; when the order starts with it, the order within a group
        // starts at the next field (and with nothing after it, the table's order is the group's order).
        const size_t skip = oneTextLink && !indexCols_.empty() && indexCols_[0] == detailCols_[0] ? 1 : 0;
        // Linked on one text field and ordered on that field and then a date, skip is 1 and the
        // groups are sorted on the date alone. Ordered on the link field only, nothing is left to
        // sort.
        if (indexCols_.size() > skip)
            for (auto& [key, rows] : groups_) {
                sortRowsFrom(rows, skip);
                busyPulse(static_cast<unsigned>(rows.size()));
            }
        // The master's field numbers can be looked up only while it is open. If it opens later,
        // masterMoved() does this.
        if (master_->active()) masterFields_ = master_->resolveFields(masterFieldNames_);
        currentGroup_ = linkKeyOfMaster();
    } else if (!indexCols_.empty() && data().cols[indexCols_[0]].storage() == Storage::Text &&
               std::is_sorted(order.begin(), order.end(), [this](uint32_t a, uint32_t b) { return lessRow(a, b); })) {
        // Rows stored in their order already (documents written in number order) are taken as they are:
        // one pass over them costs less than ordering them again.
        rows_ = std::move(order);
    } else if (!indexCols_.empty() && data().cols[indexCols_[0]].storage() == Storage::Text) {
        // Ordered on a text first (accounts): the rows are put in buckets of equal texts, the few distinct
        // texts ordered, and only the rows within a bucket compared on the fields after it.
        const ColumnStore& col = data().cols[indexCols_[0]];
        std::unordered_map<std::string_view, uint32_t> ids;
        std::vector<std::vector<uint32_t>> lists(1);  // lists[0]: NULL, which comes first
        // Texts that are nearly all different (document numbers) would each get a bucket of their own.
        const size_t manyTexts = std::max<size_t>(1024, order.size() / 8);
        bool many = false;
        for (uint32_t r : order) {
            if (col.isNull(r)) {
                lists[0].push_back(r);
                continue;
            }
            auto [it, added] = ids.emplace(col.text(r), static_cast<uint32_t>(lists.size()));
            if (added) lists.emplace_back();
            lists[it->second].push_back(r);
            if (ids.size() > manyTexts) {
                // The buckets hold copies of the row numbers, so order is still complete and
                // sortOnFirstText() can start over from it.
                many = true;
                break;
            }
        }
        if (many) {
            sortOnFirstText(order);
            rows_ = std::move(order);
        } else {
            std::vector<std::pair<std::string_view, uint32_t>> keys(ids.begin(), ids.end());
            std::sort(keys.begin(), keys.end());
            std::vector<uint32_t> sorted;
            sorted.reserve(order.size());
            // Called first for the rows without a text and then for the texts in ascending order,
            // so the appended buckets give the same sequence as one sort with lessRow(). Rows in a
            // bucket agree on the first field and are compared from the second.
            auto put = [this, &sorted](std::vector<uint32_t>& bucket) {
                sortRowsFrom(bucket, 1);
                sorted.insert(sorted.end(), bucket.begin(), bucket.end());
                busyPulse(static_cast<unsigned>(bucket.size()));
            };
            put(lists[0]);
            for (auto& [text, id] : keys) put(lists[id]);
            rows_ = std::move(sorted);
        }
    } else {
        // Without index fields this returns at once and the view keeps the table's order.
        sortRowsFrom(order, 0);
        rows_ = std::move(order);
    }

    const auto& v = view();
    pos_ = v.empty() ? -1 : 0;
    // A row that was to stay current may have been filtered out or may belong to another group;
    // the cursor then stays on the first row.
    if (keep) {
        auto it = std::lower_bound(v.begin(), v.end(), static_cast<uint32_t>(keepPhys),
                                   [this](uint32_t a, uint32_t b) { return lessRow(a, b); });
        if (it != v.end() && *it == keepPhys) pos_ = static_cast<int>(it - v.begin());
    }
    eof_ = bof_ = v.empty();
    if (!v.empty() && pos_ == 0) bof_ = true;
}

// Whether a change in the marked columns can alter a row's place in this view or whether it shows
// at all. If not, post() overwrites the cells and leaves the view alone, for instance when an
// amount changes in a view ordered by date with no filter on it.
bool Dataset::movesRow(const std::vector<uint8_t>& changedColumns) const {
    // The flags cover calculated fields too, which come after the stored columns and are cut off
    // here. As stored columns come first in any dataset over the same store, the flags of the one
    // posting fit the others as well.
    const size_t n = std::min(changedColumns.size(), data().columns.size());
    for (size_t i = 0; i < n; ++i) {
        if (!changedColumns[i]) continue;
        const int c = static_cast<int>(i);
        if (std::find(indexCols_.begin(), indexCols_.end(), c) != indexCols_.end() ||
            std::find(detailCols_.begin(), detailCols_.end(), c) != detailCols_.end() ||
            (filter_ && std::find(filter_->columns().begin(), filter_->columns().end(), c) != filter_->columns().end()))
            return true;
    }
    return false;
}

// Takes a row out of this view. It has to run while the store still holds the old values, because
// both the group key and the search are made from them.
void Dataset::dropRow(size_t phys) {
    // Every view is in the order of lessRow (the table's order breaks ties), so the row is found by halving.
    auto drop = [this, phys](std::vector<uint32_t>& v) {
        const uint32_t p = static_cast<uint32_t>(phys);
        auto it = std::lower_bound(v.begin(), v.end(), p, [this](uint32_t a, uint32_t b) { return lessRow(a, b); });
        // If halving does not meet the row, the list is searched from the front, so a row out of
        // its place is still found. A row that is not in the list changes nothing.
        if (it == v.end() || *it != p) it = std::find(v.begin(), v.end(), p);
        if (it != v.end()) v.erase(it);
    };
    if (master_) {
        auto it = groups_.find(linkKeyOfRow(phys));
        if (it != groups_.end()) drop(it->second);
    } else {
        drop(rows_);
    }
}

// Puts a row into the view at its sorted place if it is alive and passes the filter. It does not
// look whether the row is there already, so a row whose values changed has to go through dropRow()
// first or it would appear twice.
void Dataset::reviewRow(size_t phys) {
    if (!qualifies(phys)) return;
    if (master_) curView_ = nullptr;  // the row may open a new group
    std::vector<uint32_t>& v = master_ ? groups_[linkKeyOfRow(phys)] : rows_;
    auto it = std::lower_bound(v.begin(), v.end(), static_cast<uint32_t>(phys),
                               [this](uint32_t a, uint32_t b) { return lessRow(a, b); });
    v.insert(it, static_cast<uint32_t>(phys));
}

void Dataset::masterMoved() {
    if (!active() || !master_) return;
    // The edited row belongs to the master row being left, so it is posted before the group
    // changes. If the post is refused the edit is cancelled, since the master has already moved.
    if (state_ == DatasetState::Edit || state_ == DatasetState::Insert) {
        if (!post()) cancel();
    }
    if (viewStale_) {
        // The rows are chosen afresh, for the master's new row, when this view is next looked at.
        staleKeep_ = false;
        calcCache_.clear();
        notify(DatasetEvent::DataChanged);
        if (afterScroll) afterScroll(*this);
        for (Dataset* d : details_) d->masterMoved();
        return;
    }
    // Needed when this dataset was opened before its master: the names could not be looked up
    // then.
    if (masterFields_.empty() && master_->active()) masterFields_ = master_->resolveFields(masterFieldNames_);
    std::string key = linkKeyOfMaster();
    // When the master moves between rows with the same link value, or one of its other fields
    // changed, the detail shows the same group. It keeps its position, and neither its listeners
    // nor its own details are told.
    if (key == currentGroup_ && pos_ >= 0 && pos_ < recordCount()) return;
    currentGroup_ = std::move(key);
    curView_ = nullptr;
    const auto& v = view();
    pos_ = v.empty() ? -1 : 0;
    // The cursor is on the first row of the new group, so bof_ is true; eof_ is true only when the
    // group is empty.
    eof_ = bof_ = true;
    if (!v.empty()) eof_ = false;
    calcCache_.clear();
    notify(DatasetEvent::DataChanged);
    if (afterScroll) afterScroll(*this);
    for (Dataset* d : details_) d->masterMoved();
}

// Links this dataset to a master, or unlinks it when the master is null. The details_ list of the
// master and master_ here are kept in step, and the destructor depends on that to leave no pointer
// to a destroyed dataset.
void Dataset::setMaster(Dataset* master, std::string masterFields, std::string detailFields) {
    if (master_) {
        auto& d = master_->details_;
        d.erase(std::remove(d.begin(), d.end(), this), d.end());
    }
    master_ = master;
    masterFieldNames_ = std::move(masterFields);
    detailFieldNames_ = std::move(detailFields);
    // Column numbers and groups of the old link mean nothing under the new one. The field names
    // are kept as text and looked up now or at open().
    masterFields_.clear();
    detailCols_.clear();
    groups_.clear();
    curView_ = nullptr;
    if (master_) master_->details_.push_back(this);
    if (active()) {
        checkBrowse("link");
        if (master_) detailCols_ = resolveFields(detailFieldNames_);
        rebuildView(false);
        notify(DatasetEvent::DataChanged);
        if (afterScroll) afterScroll(*this);
    }
}

// The text is stored even when the filter is off or the dataset is closed, and is compiled when it
// is needed. Blanks and tabs alone count as no filter.
void Dataset::setFilter(std::string text) {
    if (text == filterText_) return;
    filterText_ = std::move(text);
    if (filtered_ && active()) {
        checkBrowse("filter");
        filter_.reset();
        if (filterText_.find_first_not_of(" \t") != std::string::npos) filter_ = CompiledFilter::compile(filterText_, data());
        // The new rows are chosen when the view is next looked at, and the current row is noted so
        // that it can stay current if it passes the new filter.
        markViewStale();
        notify(DatasetEvent::DataChanged);
        if (afterScroll) afterScroll(*this);
    }
}

void Dataset::setFiltered(bool on) {
    if (on == filtered_) return;
    if (!active()) {
        filtered_ = on;
        return;
    }
    checkBrowse("filter");
    // Compiled into a local first: a filter text with an error throws before filtered_ or filter_
    // has changed, and the view stays as it was.
    std::unique_ptr<CompiledFilter> f;
    if (on && filterText_.find_first_not_of(" \t") != std::string::npos) f = CompiledFilter::compile(filterText_, data());
    filtered_ = on;
    filter_ = std::move(f);
    markViewStale();
    notify(DatasetEvent::DataChanged);
    if (afterScroll) afterScroll(*this);
}

void Dataset::setIndexFieldNames(std::string names) {
    if (names == indexNames_) return;
    if (active()) {
        // The names are looked up before the pending edit is posted and before anything is stored,
        // so an unknown field leaves the old order in force. On a closed dataset they are checked
        // only by open().
        std::vector<int> cols = resolveFields(names);
        checkBrowse("order");
        indexNames_ = std::move(names);
        indexCols_ = std::move(cols);
        rebuildView(true);
        notify(DatasetEvent::DataChanged);
    } else {
        indexNames_ = std::move(names);
    }
}

// ----------------------------------------------------------------------------------------- navigation

int Dataset::recordCount() const { return active() ? static_cast<int>(view().size()) : 0; }

// Counts from 1; 0 means that there is no current record.
int Dataset::recNo() const { return active() && pos_ >= 0 && pos_ < recordCount() ? pos_ + 1 : 0; }

// Called before the cursor, the order or the rows change: a pending edit is posted first. A
// refused post throws Abort, which ends the caller's operation with the edit still open. The
// argument is not used.
void Dataset::checkBrowse(const char*) {
    if (state_ == DatasetState::Edit || state_ == DatasetState::Insert) {
        if (!post()) throw Abort();
    }
}

// The position is set before anyone is told, so listeners, the hook and the details all read the
// new row. Callers set bof_ and eof_ beforehand for the same reason.
void Dataset::setPos(int pos, bool doNotify) {
    pos_ = pos;
    if (!doNotify) return;
    notify(DatasetEvent::Scrolled);
    if (afterScroll) afterScroll(*this);
    for (Dataset* d : details_) d->masterMoved();
}

void Dataset::first() {
    checkActive();
    checkBrowse("first");
    if (beforeScroll) beforeScroll(*this);
    int n = recordCount();
    bof_ = true;
    eof_ = n == 0;
    setPos(n ? 0 : -1);
}

// Sets eof_ although the cursor is on a valid row, so a loop that runs until the end would stop at
// once here; such a loop begins with first().
void Dataset::last() {
    checkActive();
    checkBrowse("last");
    if (beforeScroll) beforeScroll(*this);
    int n = recordCount();
    eof_ = true;
    bof_ = n == 0;
    setPos(n ? n - 1 : -1);
}

void Dataset::next() {
    checkActive();
    checkBrowse("next");
    if (beforeScroll) beforeScroll(*this);
    // Counted after the post and the hook, because either can change how many rows are shown.
    int n = recordCount();
    if (pos_ + 1 < n) {
        bof_ = eof_ = false;
        setPos(pos_ + 1);
    } else {
        // On the last row the cursor stays and only eof_ changes, without a scroll event. Over
        // three rows, first() followed by next() until the end visits positions 0, 1 and 2, and
        // the third next() sets eof_.
        eof_ = true;
    }
}

void Dataset::prior() {
    checkActive();
    checkBrowse("prior");
    if (beforeScroll) beforeScroll(*this);
    if (pos_ > 0) {
        bof_ = eof_ = false;
        setPos(pos_ - 1);
    } else {
        // As at the end: the cursor stays on the first row, and bof_ tells the caller that it
        // could not go further.
        bof_ = true;
    }
}

void Dataset::setRecNo(int n) {
    checkActive();
    checkBrowse("recno");
    if (beforeScroll) beforeScroll(*this);
    int count = recordCount();
    if (count == 0) return;
    // Numbers outside the range go to the nearest record: among five records, 0 gives the first
    // and 9 the fifth.
    if (n < 1) n = 1;
    if (n > count) n = count;
    bof_ = n == 1;
    eof_ = false;
    setPos(n - 1);
}

// Looks through the view from its first row for one that matches all the values, and needs no
// index for it. Without a match it returns false and leaves the cursor alone, but a pending edit
// has been posted and beforeScroll has run by then.
bool Dataset::locate(std::string_view fieldNames, const std::vector<Value>& values, LocateOptions opt) {
    checkActive();
    std::vector<int> cols = resolveFields(fieldNames);
    if (cols.size() != values.size()) throw DatabaseError(name_ + ": locate needs one value per field");
    checkBrowse("locate");
    if (beforeScroll) beforeScroll(*this);
    // Prepare the values once in each column's own form.
    struct Key {
        bool null;
        int64_t i;
        double d;
        std::string s;
    };
    std::vector<Key> keys;
    for (size_t k = 0; k < cols.size(); ++k) {
        const ColumnStore& col = data().cols[cols[k]];
        const Value& v = values[k];
        // An empty text looks for NULL, because normalise() turns an empty text into NULL when a
        // field is set.
        Key key{v.isNull() || (v.type() == Value::Type::Text && v.toString().empty()), 0, 0, {}};
        switch (col.kind()) {
            case FieldKind::Money: key.i = v.toMoney().units(); break;
            case FieldKind::Date: key.i = v.toDate().serial(); key.null = key.null || v.toDate().isNull(); break;
            case FieldKind::Double: key.d = v.toDouble(); break;
            case FieldKind::Text:
            case FieldKind::Memo:
            case FieldKind::Untyped: key.s = v.toString(); break;
            default: key.i = v.toInt(); break;
        }
        keys.push_back(std::move(key));
    }
    const auto& vw = view();
    for (size_t r = 0; r < vw.size(); ++r) {
        size_t phys = vw[r];
        bool ok = true;
        for (size_t k = 0; k < cols.size() && ok; ++k) {
            const ColumnStore& col = data().cols[cols[k]];
            const Key& key = keys[k];
            if (col.isNull(phys)) {
                ok = key.null;
                continue;
            }
            // A null key matches NULL cells only, whatever the options say.
            if (key.null) {
                ok = false;
                continue;
            }
            switch (col.storage()) {
                case Storage::Int: ok = col.i64(phys) == key.i; break;
                case Storage::Real: ok = col.f64(phys) == key.d; break;
                case Storage::Text: {
                    std::string_view t = col.text(phys);
                    // With partialKey the key "AB" matches "ABC" but not "A". The stored text is
                    // cut to the key's length in bytes, so the comparison after it serves both
                    // cases.
                    if (opt.partialKey) {
                        if (t.size() < key.s.size()) { ok = false; break; }
                        t = t.substr(0, key.s.size());
                    }
                    ok = opt.caseInsensitive ? equalsFold(t, key.s) : t == key.s;
                    break;
                }
            }
        }
        if (ok) {
            bof_ = r == 0;
            eof_ = false;
            setPos(static_cast<int>(r));
            return true;
        }
    }
    return false;
}

bool Dataset::findKey(const std::vector<Value>& values) {
    checkActive();
    // Without an order the view cannot be searched by halving, so a single value is looked for in
    // the key column by locate(). Without a key column as well, there is nothing to search on.
    if (indexCols_.empty()) {
        if (keyColumn_ < 0 || values.size() != 1)
            throw DatabaseError(name_ + ": no index to find a key on");
        return locate(data().columns[keyColumn_].name, values);
    }
    // Fewer values than index fields are allowed: only the leading fields are compared, and the
    // first row that agrees on them is found.
    if (values.size() > indexCols_.size()) throw DatabaseError(name_ + ": more key values than index fields");
    checkBrowse("findkey");
    if (beforeScroll) beforeScroll(*this);
    // Compare a row with the key tuple on the first values.size() index fields.
    auto cmp = [this, &values](size_t phys) -> int {
        for (size_t k = 0; k < values.size(); ++k) {
            const ColumnStore& col = data().cols[indexCols_[k]];
            const Value& v = values[k];
            bool rn = col.isNull(phys), vn = v.isNull();
            if (rn || vn) {
                // NULL comes before any value, as in lessRowFrom(). The two comparisons have to
                // agree, or the search by halving below would give wrong answers.
                if (rn != vn) return rn ? -1 : 1;
                continue;
            }
            switch (col.kind()) {
                case FieldKind::Text:
                case FieldKind::Memo:
                case FieldKind::Untyped: {
                    int r = col.text(phys).compare(v.toString());
                    if (r) return r < 0 ? -1 : 1;
                    break;
                }
                case FieldKind::Double:
                    if (col.f64(phys) != v.toDouble()) return col.f64(phys) < v.toDouble() ? -1 : 1;
                    break;
                default: {
                    // The value is brought to the integer form the column holds, units for amounts
                    // and a serial number for dates, so that it can be compared with the stored
                    // number directly.
                    int64_t key = col.kind() == FieldKind::Money ? v.toMoney().units()
                                  : col.kind() == FieldKind::Date ? v.toDate().serial()
                                                                  : v.toInt();
                    if (col.i64(phys) != key) return col.i64(phys) < key ? -1 : 1;
                }
            }
        }
        return 0;
    };
    const auto& vw = view();
    // Finds the first row not below the key. In 10, 20, 20, 30 the key 20 gives position 1, the
    // first of the two; the key 25 gives position 3, where the comparison is not 0, and the answer
    // is false.
    auto it = std::partition_point(vw.begin(), vw.end(), [&](uint32_t r) { return cmp(r) < 0; });
    if (it == vw.end() || cmp(*it) != 0) return false;
    int r = static_cast<int>(it - vw.begin());
    bof_ = r == 0;
    eof_ = false;
    setPos(r);
    return true;
}

// ------------------------------------------------------------------------------------------- fields

int Dataset::fieldIndex(std::string_view name) const {
    // Names match without regard to case, and the first match wins, so a stored column hides a
    // calculated field of the same name. A closed dataset has no slots and gives -1.
    for (size_t i = 0; i < fields_.size(); ++i)
        if (equalsNoCase(fields_[i].info.name, name)) return static_cast<int>(i);
    return -1;
}

Field Dataset::field(int index) {
    if (index < 0 || index >= fieldCount()) throw DatabaseError(name_ + ": field index out of range");
    return Field(this, index);
}

Field Dataset::field(std::string_view name) {
    int idx = fieldIndex(name);
    if (idx < 0) {
        // A closed dataset has no fields at all, so it gets its own message instead of one that
        // blames the name.
        if (!active()) throw DatabaseError(name_ + ": " + kClosed);
        throw DatabaseError(name_ + ": Field '" + std::string(name) + "' not found");
    }
    return Field(this, idx);
}

// The form for fields that may be missing: it gives nothing where field() throws.
std::optional<Field> Dataset::findField(std::string_view name) {
    int idx = fieldIndex(name);
    if (idx < 0) return std::nullopt;
    return Field(this, idx);
}

// Turns a stored cell into a value of the column's kind: amounts are held as units, dates as
// serial numbers and booleans as 0 or 1. storeCell() is the way back, and the two have to stay in
// step.
Value Dataset::cellValue(size_t phys, int column) const {
    const ColumnStore& c = data().cols[column];
    if (c.isNull(phys)) return Value();
    switch (c.kind()) {
        case FieldKind::Text:
        case FieldKind::Memo:
        case FieldKind::Untyped: return Value(c.text(phys));
        case FieldKind::Double: return Value(c.f64(phys));
        case FieldKind::Money: return Value(Money::fromUnits(c.i64(phys)));
        case FieldKind::Date: return Value(Date::fromSerial(static_cast<int32_t>(c.i64(phys))));
        case FieldKind::Boolean: return Value(c.i64(phys) != 0);
        default: return Value(c.i64(phys));
    }
}

// The cell has to exist already; writeRow() pushes a null first for a new row. Views are not
// touched, so when the column decides a view's order, filter or link, the caller has to drop the
// row before and review it after.
void Dataset::storeCell(size_t phys, int column, const Value& v) {
    ColumnStore& c = data().cols[column];
    if (v.isNull()) {
        c.setNull(phys);
        return;
    }
    switch (c.kind()) {
        case FieldKind::Text:
        case FieldKind::Memo:
        case FieldKind::Untyped: c.setText(phys, v.toString()); break;
        case FieldKind::Double: c.setReal(phys, v.toDouble()); break;
        case FieldKind::Money: c.setInt(phys, v.toMoney().units()); break;
        case FieldKind::Date: c.setInt(phys, v.toDate().serial()); break;
        case FieldKind::Boolean: c.setInt(phys, v.toBool() ? 1 : 0); break;
        default: c.setInt(phys, v.toInt()); break;
    }
}

// Gives one calculated field of a stored row. The handler computes all calculated fields of the
// row at once, and the result is cached by physical row until something clears the cache.
Value Dataset::calcValue(size_t phys, int field) const {
    if (!onCalcFields) return Value();
    const size_t ncols = data().columns.size();
    auto it = calcCache_.find(phys);
    if (it == calcCache_.end()) {
        // Puts the calculation state back on leaving, also when the handler throws. The old values
        // are saved and not just reset, because a handler may itself ask for the calculated field
        // of another row and come back in here.
        struct Guard {
            const Dataset* d;
            bool inCalc;
            size_t phys;
            std::vector<Value> row;
            DatasetState state;
            ~Guard() {
                d->inCalc_ = inCalc;
                d->calcPhys_ = phys;
                d->calcRow_ = std::move(row);
                const_cast<Dataset*>(d)->state_ = state;
            }
        } g{this, inCalc_, calcPhys_, std::move(calcRow_), state_};
        inCalc_ = true;
        calcPhys_ = phys;
        // The fields start as null, so one that the handler does not set reads as NULL and not as
        // a value left from another row.
        calcRow_.assign(fields_.size() - ncols, Value());
        Dataset* self = const_cast<Dataset*>(this);
        self->calcFromBuffer_ = false;
        self->state_ = DatasetState::CalcFields;
        self->onCalcFields(*self);
        // Stored only after the handler has returned, so a handler that throws leaves no
        // half-filled row in the cache.
        it = calcCache_.emplace(phys, calcRow_).first;
    }
    return it->second[static_cast<size_t>(field) - ncols];
}

// Where a value comes from depends on the state: the row being calculated, the edit buffer, or the
// current row in the store. Without a current row it is null.
Value Dataset::get(int field) const {
    if (field < 0 || field >= static_cast<int>(fields_.size())) {
        if (!active()) throw DatabaseError(name_ + ": " + kClosed);
        throw DatabaseError(name_ + ": field index out of range");
    }
    const FieldSlot& s = fields_[field];
    const size_t ncols = data().columns.size();
    // Tested first, since the handler's reads come through here too. Calculated fields give what
    // the handler has set so far; stored ones come from the buffer or from row calcPhys_, not from
    // the cursor's row.
    if (inCalc_) {
        if (s.column < 0) return calcRow_[static_cast<size_t>(field) - ncols];
        if (calcFromBuffer_) return buffer_[field];
        return cellValue(calcPhys_, s.column);
    }
    if (state_ == DatasetState::Edit || state_ == DatasetState::Insert) {
        if (s.column >= 0) return buffer_[field];
        // Calculated fields of the row being edited follow the edit buffer.
        if (!onCalcFields) return Value();
        Dataset* self = const_cast<Dataset*>(this);
        struct Guard {
            Dataset* d;
            std::vector<Value> row;
            DatasetState state;
            ~Guard() {
                d->inCalc_ = false;
                d->calcFromBuffer_ = false;
                d->calcRow_ = std::move(row);
                d->state_ = state;
            }
        } g{self, std::move(self->calcRow_), state_};
        // The handler runs again at each such read and nothing is cached, because the buffer can
        // change between two reads.
        self->inCalc_ = true;
        self->calcFromBuffer_ = true;
        self->calcRow_.assign(fields_.size() - ncols, Value());
        self->state_ = DatasetState::CalcFields;
        self->onCalcFields(*self);
        return self->calcRow_[static_cast<size_t>(field) - ncols];
    }
    checkActive();
    if (pos_ < 0 || pos_ >= recordCount()) return Value();
    size_t phys = currentPhys();
    if (s.column < 0) return calcValue(phys, field);
    return cellValue(phys, s.column);
}

// Reads a row by its place in the view without moving the cursor. It gives stored values even for
// the row being edited, whose new values are in the buffer until post(). Places out of range give
// null.
Value Dataset::valueAt(int row, int field) const {
    checkActive();
    const auto& v = view();
    if (row < 0 || row >= static_cast<int>(v.size()) || field < 0 || field >= fieldCount()) return Value();
    const FieldSlot& s = fields_[field];
    if (s.column < 0) return calcValue(v[row], field);
    return cellValue(v[row], s.column);
}

std::string Dataset::displayTextAt(int row, int field) const {
    Value v = valueAt(row, field);
    if (v.type() == Value::Type::Money) return v.toMoney().toString(2);
    return v.toString();
}

namespace {

// A value in the form of its field's kind; throws for a text that does not fit the kind.
Value normalise(const ColumnInfo& f, const Value& v, const std::string& ds) {
    // Null passes through for any kind. Beyond that, text is parsed for its kind and other values
    // are converted, so the buffer holds one form for each kind.
    if (v.isNull()) return Value();
    const bool text = v.type() == Value::Type::Text;
    const std::string s = text ? v.toString() : std::string();
    if (text) {
        size_t a = s.find_first_not_of(' ');
        if (f.kind != FieldKind::Text && f.kind != FieldKind::Memo && f.kind != FieldKind::Untyped &&
            a == std::string::npos)
            return Value();  // blanks clear a number or date
    }
    switch (f.kind) {
        case FieldKind::Text:
        case FieldKind::Memo:
        case FieldKind::Untyped: {
            // The width is for the edit boxes that limit typing; stored values are never cut (a password
            // hash is longer than the column's declared width).
            std::string t = v.toString();
            if (t.empty()) return Value();
            return Value(std::move(t));
        }
        case FieldKind::Integer:
        case FieldKind::AutoNumber: {
            if (text) {
                char* end = nullptr;
                // std::strtoll reports a number out of range only through errno and does not clear
                // it on success, so it has to be zero beforehand.
                errno = 0;
                long long n = std::strtoll(s.c_str(), &end, 10);
                while (end && *end == ' ') ++end;
                // "12 " is accepted, as trailing spaces were skipped above, while "12a" is refused
                // because text is left over. A number too large for the type is caught by errno.
                if (errno || !end || *end || end == s.c_str())
                    throw DatabaseError(ds + ": '" + s + "' is not a valid integer value for field '" + f.name + "'");
                return Value(static_cast<int64_t>(n));
            }
            return Value(v.toInt());
        }
        case FieldKind::Boolean: return Value(v.toBool());
        case FieldKind::Double: {
            if (text) {
                char* end = nullptr;
                double d = std::strtod(s.c_str(), &end);
                while (end && *end == ' ') ++end;
                // The test for a finite number refuses "inf" and "nan", which std::strtod accepts,
                // and also "1e999", which overflows to infinity.
                if (!end || *end || end == s.c_str() || !std::isfinite(d))
                    throw DatabaseError(ds + ": '" + s + "' is not a valid floating point value for field '" + f.name + "'");
                return Value(d);
            }
            return Value(v.toDouble());
        }
        case FieldKind::Money: {
            if (text) {
                auto m = Money::parse(s);
                if (!m) throw DatabaseError(ds + ": '" + s + "' is not a valid amount for field '" + f.name + "'");
                return Value(*m);
            }
            return Value(v.toMoney());
        }
        case FieldKind::Date: {
            if (text) {
                auto d = Date::parse(s);
                if (!d) throw DatabaseError(ds + ": '" + s + "' is not a valid date for field '" + f.name + "'");
                return Value(*d);
            }
            Date d = v.toDate();
            return d.isNull() ? Value() : Value(d);
        }
    }
    return v;
}

}  // namespace

// Puts a value into the edit buffer; the store and the file are not touched before post(). It
// returns false when the validator refused the value with Abort.
bool Dataset::set(int field, Value v) {
    if (field < 0 || field >= fieldCount()) throw DatabaseError(name_ + ": field index out of range");
    FieldSlot& s = fields_[field];
    const size_t ncols = data().columns.size();
    // The value is checked against the field's kind first, so a text that does not fit throws
    // while the old value is still in the buffer.
    Value nv = normalise(s.info, v, name_);
    // While onCalcFields runs, only calculated fields may be set, and the values go to the row
    // being calculated.
    if (inCalc_) {
        if (s.column >= 0) throw DatabaseError(name_ + ": only calculated fields can be set while calculating");
        calcRow_[static_cast<size_t>(field) - ncols] = std::move(nv);
        return true;
    }
    checkActive();
    if (state_ != DatasetState::Edit && state_ != DatasetState::Insert)
        throw DatabaseError(name_ + ": Dataset not in edit or insert mode");
    if (s.column < 0) return true;  // calculated fields follow the buffer; nothing to keep
    Value old = buffer_[field];
    // The new value goes in before the validator runs, because the validator reads it through the
    // Field it is given. Whichever way the validator throws, the old value is put back.
    buffer_[field] = std::move(nv);
    if (s.validate) {
        try {
            s.validate(Field(this, field));
        } catch (const Abort&) {
            buffer_[field] = std::move(old);
            return false;
        } catch (...) {
            buffer_[field] = std::move(old);
            throw;
        }
    }
    // writeRow() writes only the marked columns. The mark is set even if the new value equals the
    // old one.
    changed_[field] = 1;
    modified_ = true;
    notify(DatasetEvent::FieldChanged);
    return true;
}

// ------------------------------------------------------------------------------------------- editing

bool Dataset::edit() {
    checkActive();
    if (state_ == DatasetState::Edit || state_ == DatasetState::Insert) return true;
    if (readOnly_) throw DatabaseError(name_ + ": Cannot modify a read-only dataset");
    // There is no row to edit in an empty view, so a new one is begun instead.
    if (recordCount() == 0) return append();
    if (beforeEdit) {
        try {
            beforeEdit(*this);
        } catch (const Abort&) {
            return false;
        }
    }
    // Taken after the hook, which may have moved the cursor.
    size_t phys = currentPhys();
    const size_t ncols = data().columns.size();
    // The buffer has a place for every field, but only the stored ones are filled; get() computes
    // the calculated ones when asked.
    buffer_.assign(fields_.size(), Value());
    for (size_t i = 0; i < ncols; ++i) buffer_[i] = cellValue(phys, static_cast<int>(i));
    changed_.assign(fields_.size(), 0);
    modified_ = false;
    // The row is remembered by physical number, so the post reaches it even if the views change
    // places in the meantime.
    editPhys_ = phys;
    state_ = DatasetState::Edit;
    if (afterEdit) afterEdit(*this);
    notify(DatasetEvent::StateChanged);
    return true;
}

// Begins a new row in the buffer only: the store, the view and the cursor stay as they are until
// post(). Abort from beforeInsert or onNewRecord gives false and leaves no edit open.
bool Dataset::append() {
    checkActive();
    checkBrowse("append");
    if (beforeScroll) beforeScroll(*this);
    if (readOnly_) throw DatabaseError(name_ + ": Cannot modify a read-only dataset");
    if (beforeInsert) {
        try {
            beforeInsert(*this);
        } catch (const Abort&) {
            return false;
        }
    }
    buffer_.assign(fields_.size(), Value());
    changed_.assign(fields_.size(), 0);
    state_ = DatasetState::Insert;
    // A new detail row belongs to the master's current row.
    if (master_ && master_->active() && !masterFields_.empty()) {
        for (size_t i = 0; i < detailCols_.size() && i < masterFields_.size(); ++i) {
            int c = detailCols_[i];
            // The master's value is brought to the kind of the detail column, and the column is
            // marked as changed, so the link is written even if nobody touches the field.
            buffer_[c] = normalise(data().columns[c], master_->get(masterFields_[i]), name_);
            changed_[c] = 1;
        }
    }
    if (onNewRecord) {
        try {
            onNewRecord(*this);
        } catch (const Abort&) {
            state_ = DatasetState::Browse;
            buffer_.clear();
            changed_.clear();
            return false;
        }
    }
    // Values filled in by the link and by onNewRecord do not count as modifications, but their
    // marks in changed_ stay, so they are still written with the row.
    modified_ = false;
    if (afterInsert) afterInsert(*this);
    notify(DatasetEvent::StateChanged);
    return true;
}

// There is no inserting at a position: the order of the view decides where the row goes when it is
// posted.
bool Dataset::insert() { return append(); }

namespace {

void bindValue(sqlite3_stmt* st, int i, const Value& v) {
    switch (v.type()) {
        case Value::Type::Null: sqlite3_bind_null(st, i); break;
        case Value::Type::Int: sqlite3_bind_int64(st, i, v.toInt()); break;
        case Value::Type::Bool: sqlite3_bind_int(st, i, v.toBool() ? 1 : 0); break;
        case Value::Type::Real: sqlite3_bind_double(st, i, v.toDouble()); break;
        case Value::Type::Money: {
            bindMoney(st, i, v.toMoney());
            break;
        }
        case Value::Type::Date: {
            std::string s = v.toDate().toIso();
            // The text lives only until the end of this block, while SQLite reads it when the
            // statement is stepped, so SQLite has to make its own copy.
            sqlite3_bind_text(st, i, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
            break;
        }
        case Value::Type::Text: {
            std::string s = v.toString();
            sqlite3_bind_text(st, i, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
            break;
        }
    }
}

}  // namespace

// Writes the buffer to the file as an INSERT or an UPDATE of the marked columns. An insert also
// adds the row to the store and sets editPhys_ to it; for an update, post() stores the cells
// itself once the write has succeeded.
void Dataset::writeRow(bool inserting) {
    if (!conn_ || !conn_->connected()) throw DatabaseError(name_ + ": the connection is not open");
    sqlite3* db = conn_->handle();
    const size_t ncols = data().columns.size();
    // On an insert, columns left null are not named, so that SQLite can fill in an auto number or
    // a default. On an update a null is written, because there it means that the field was
    // cleared.
    std::vector<size_t> cols;
    for (size_t i = 0; i < ncols; ++i)
        if (changed_[i] && !(inserting && buffer_[i].isNull())) cols.push_back(i);

    auto step = [&](sqlite3_stmt* st, const std::string& sql) {
        std::optional<Connection::OwnWrites> own;
        // Covers just this one statement. It tells the connection that the write is this dataset's
        // own and is put into the shared copy here, so that the row need not be read back.
        if (store_ && store_->tracked) own.emplace(*conn_);
        int rc = sqlite3_step(st);
        if (rc != SQLITE_DONE) {
            std::string msg = sqlite3_errmsg(db);
            sqlite3_reset(st);
            throw DatabaseError(name_ + ": " + msg + " [" + sql + "]");
        }
        sqlite3_reset(st);
    };

    if (inserting) {
        std::string sql = "INSERT INTO " + quoteIdent(table_);
        // SQLite has no INSERT with an empty column list, so a row with nothing filled in takes
        // this form.
        if (cols.empty()) {
            sql += " DEFAULT VALUES";
        } else {
            std::string names, marks;
            for (size_t k = 0; k < cols.size(); ++k) {
                if (k) { names += ", "; marks += ", "; }
                names += quoteIdent(data().columns[cols[k]].name);
                marks += "?";
            }
            sql += " (" + names + ") VALUES (" + marks + ")";
        }
        sqlite3_stmt* st = conn_->prepare(sql);
        for (size_t k = 0; k < cols.size(); ++k) bindValue(st, static_cast<int>(k + 1), buffer_[cols[k]]);
        step(st, sql);
        int64_t rowid = conn_->lastInsertRowid();
        // The row now knows its auto number (the rowid alias).
        for (size_t i = 0; i < ncols; ++i)
            if (data().columns[i].kind == FieldKind::AutoNumber && buffer_[i].isNull()) buffer_[i] = Value(rowid);
        // The new row gets the next physical number. Its columns, rowid and alive flag grow
        // together, and post() uses editPhys_ to place it in the views.
        const size_t phys = data().rowCount();
        for (size_t i = 0; i < ncols; ++i) {
            data().cols[i].pushNull();
            storeCell(phys, static_cast<int>(i), buffer_[i]);
        }
        data().rowid.push_back(rowid);
        data().alive.push_back(1);
        editPhys_ = phys;
        return;
    }

    // Nothing was marked, so there is nothing to write and post() goes on as after a successful
    // write.
    if (cols.empty()) return;
    std::string sql = "UPDATE " + quoteIdent(table_) + " SET ";
    for (size_t k = 0; k < cols.size(); ++k) {
        if (k) sql += ", ";
        sql += quoteIdent(data().columns[cols[k]].name) + " = ?";
    }
    // The row is found by the key still in the store, not by the one in the buffer. An edit that
    // changes the key from 7 to 9 therefore sets 9 where the key is 7, and this works only because
    // the store is changed after the write.
    const bool byKey = keyColumn_ >= 0 && !data().cols[keyColumn_].isNull(editPhys_);
    sql += byKey ? " WHERE " + quoteIdent(data().columns[keyColumn_].name) + " = ?" : " WHERE rowid = ?";
    sqlite3_stmt* st = conn_->prepare(sql);
    int k = 1;
    // The count runs on from the assigned values to the one parameter of the WHERE clause.
    for (size_t c : cols) bindValue(st, k++, buffer_[c]);
    if (byKey)
        bindValue(st, k, cellValue(editPhys_, keyColumn_).type() == Value::Type::Text
                             ? cellValue(editPhys_, keyColumn_)
                             : Value(data().cols[keyColumn_].i64(editPhys_)));
    else
        sqlite3_bind_int64(st, k, data().rowid[editPhys_]);
    step(st, sql);
    if (conn_->changes() == 0)
        throw DatabaseError(name_ + ": the row to update was not found; it may have been deleted");
}

// Writes the pending edit and brings this view and the other views over the same rows up to date.
// It returns true when there was nothing to post, and false when beforePost refused with Abort;
// the edit then stays open.
bool Dataset::post() {
    checkActive();
    if (state_ != DatasetState::Edit && state_ != DatasetState::Insert) return true;
    if (beforePost) {
        try {
            beforePost(*this);
        } catch (const Abort&) {
            return false;
        }
    }
    const bool inserting = state_ == DatasetState::Insert;
    const size_t ncols = data().columns.size();
    // The other views over the same rows see the post at once, each in its own order and filter.
    std::vector<Dataset*> others;
    for (Dataset* d : sharers())
        if (d != this) others.push_back(d);
    // The other views' current rows are noted before their lists shift, so that storeChanged() can
    // find them again afterwards.
    std::vector<std::pair<bool, size_t>> othersAt;
    for (Dataset* d : others) {
        size_t phys = 0;
        const bool k = d->currentRowOf(phys);
        othersAt.emplace_back(k, phys);
    }
    // Stale views choose their rows afresh when next looked at; only the others are mended.
    std::vector<Dataset*> mend;
    for (Dataset* d : others)
        if (!d->viewStale_) mend.push_back(d);
    // A view that neither showed the row nor shows it after the post has nothing to hear of it (the
    // other pages of a window over one table).
    std::vector<uint8_t> concerned(others.size(), 0);
    for (size_t i = 0; i < others.size(); ++i)
        concerned[i] = others[i]->viewStale_ || (!inserting && others[i]->qualifies(editPhys_));
    // A failed write rolls back only what it tried: this dataset keeps its edit, as in a write on its own
    // (the flag outlives the transaction, so that it still holds while the rollback is told around).
    struct Writing {
        bool& flag;
        explicit Writing(bool& f) : flag(f) { flag = true; }
        ~Writing() { flag = false; }
    };
    std::optional<Writing> writing;
    std::optional<Transaction> together;
    // Used when the row and what afterPost writes have to stand or fall together. Without this
    // option or without a handler, the write goes on its own.
    if (afterPostTogether_ && afterPost && conn_ && conn_->connected()) {
        writing.emplace(writing_);
        together.emplace(*conn_);
    }
    if (inserting) {
        writeRow(true);
        // The flag covers only the write. If the transaction is rolled back later, for instance
        // because afterPost threw, afterRollback() does its work and reads the rows again.
        writing.reset();
        reviewRow(editPhys_);
        for (Dataset* d : mend) d->reviewRow(editPhys_);
    } else {
        // Rows whose filter, order or link fields change are taken out and put back in their new place.
        const bool moves = movesRow(changed_);
        std::vector<Dataset*> moved;
        // Decided before the cells change, because qualifies() and dropRow() have to see the old
        // values. A view that did not show the row has nothing to drop, but may gain it below.
        for (Dataset* d : mend)
            if (d->movesRow(changed_) && d->qualifies(editPhys_)) moved.push_back(d);
        const bool othersMove = std::any_of(mend.begin(), mend.end(), [this](Dataset* d) { return d->movesRow(changed_); });
        // The file is written first: if that throws, the store, the views and the buffer are still
        // as they were and the user can go on editing.
        writeRow(false);
        writing.reset();
        // The same steps as in applyWrittenRows(): drop by the old values, store the new ones,
        // then insert by the new ones. A view whose order, filter and link are not affected keeps
        // the row where it is.
        if (moves) dropRow(editPhys_);
        for (Dataset* d : moved) d->dropRow(editPhys_);
        for (size_t i = 0; i < ncols; ++i)
            if (changed_[i]) storeCell(editPhys_, static_cast<int>(i), buffer_[i]);
        if (moves) reviewRow(editPhys_);
        if (othersMove)
            for (Dataset* d : mend)
                if (d->movesRow(changed_)) d->reviewRow(editPhys_);
    }
    state_ = DatasetState::Browse;
    buffer_.clear();
    changed_.clear();
    modified_ = false;
    calcCache_.clear();
    // The posted row stays current when it is still visible.
    const auto& v = view();
    auto it = std::lower_bound(v.begin(), v.end(), static_cast<uint32_t>(editPhys_),
                               [this](uint32_t a, uint32_t b) { return lessRow(a, b); });
    if (it != v.end() && *it == editPhys_)
        pos_ = static_cast<int>(it - v.begin());
    else if (pos_ >= static_cast<int>(v.size()))
        pos_ = static_cast<int>(v.size()) - 1;
    else if (pos_ < 0 && !v.empty())
        pos_ = 0;
    // The cursor has followed the row to its new place. If the row is filtered out now, it stays
    // at the same position or moves back to the last row.
    eof_ = bof_ = v.empty();
    // Runs in browse state with the new row current, but before the commit, so a failure here can
    // still undo the post.
    if (afterPost) afterPost(*this);
    // Committed before the listeners and details are told, so they do not act on a row that might
    // still be taken back.
    if (together) together->commit();
    notify(DatasetEvent::StateChanged);
    notify(DatasetEvent::DataChanged);
    for (Dataset* d : details_) d->masterMoved();
    for (size_t i = 0; i < others.size(); ++i) {
        Dataset* d = others[i];
        if (concerned[i] || d->viewStale_ || d->qualifies(editPhys_))
            d->storeChanged(othersAt[i].second, othersAt[i].first);
        else
            d->calcCache_.clear();
    }
    return true;
}

// Throws away the buffer. The store, the file and the cursor were not changed by the edit, so
// there is nothing else to undo; listeners get DataChanged only for a new row, which disappears
// from the display.
void Dataset::cancel() {
    if (state_ != DatasetState::Edit && state_ != DatasetState::Insert) return;
    if (beforeCancel) beforeCancel(*this);
    const bool inserting = state_ == DatasetState::Insert;
    state_ = DatasetState::Browse;
    buffer_.clear();
    changed_.clear();
    modified_ = false;
    if (afterCancel) afterCancel(*this);
    notify(DatasetEvent::StateChanged);
    if (inserting) notify(DatasetEvent::DataChanged);
}

// Deletes the current row. On a row not yet posted this only cancels it and still returns true. An
// edit under way is cancelled first, so the row is deleted as it was stored. False means that the
// hook stopped it or left no row.
bool Dataset::remove() {
    checkActive();
    if (state_ == DatasetState::Insert) {
        cancel();
        return true;
    }
    if (state_ == DatasetState::Edit) cancel();
    if (recordCount() == 0) throw DatabaseError(name_ + ": Cannot perform this operation on an empty dataset");
    if (readOnly_) throw DatabaseError(name_ + ": Cannot modify a read-only dataset");
    if (beforeDelete) {
        try {
            beforeDelete(*this);
        } catch (const Abort&) {
            return false;
        }
    }
    // The hook may have moved the cursor; the row to delete is the current one now.
    if (recordCount() == 0) return false;
    const size_t phys = currentPhys();
    // The file comes first: if the delete fails, the exception leaves the store and the views
    // unchanged.
    deleteStoredRow(phys);
    std::vector<Dataset*> others;
    std::vector<std::pair<bool, size_t>> othersAt;
    for (Dataset* d : sharers()) {
        if (d == this) continue;
        size_t at = 0;
        const bool k = d->currentRowOf(at);
        others.push_back(d);
        othersAt.emplace_back(k && at != phys, at);
        // This has to happen while the row is still alive, because qualifies() is false for a dead
        // one and the row would then stay in the view's list.
        if (!d->viewStale_ && d->qualifies(phys)) d->dropRow(phys);
    }
    dropRow(phys);
    data().alive[phys] = 0;
    calcCache_.erase(phys);
    const int n = recordCount();
    // The position stays and shows the row that followed. After the last of three rows is deleted,
    // position 2 is out of range and becomes 1.
    if (pos_ >= n) pos_ = n - 1;
    eof_ = n == 0 || pos_ >= n;
    bof_ = n == 0;
    if (afterDelete) afterDelete(*this);
    notify(DatasetEvent::DataChanged);
    if (afterScroll) afterScroll(*this);
    for (Dataset* d : details_) d->masterMoved();
    for (size_t i = 0; i < others.size(); ++i) others[i]->storeChanged(othersAt[i].second, othersAt[i].first);
    return true;
}

// Deletes one row from the file by the table's key or, without one, by its rowid. The shared copy is left
// as it is: the caller drops the row from it, so the connection does not log it to be read back.
void Dataset::deleteStoredRow(size_t phys) {
    if (!conn_ || !conn_->connected()) throw DatabaseError(name_ + ": the connection is not open");
    const bool byKey = keyColumn_ >= 0 && !data().cols[keyColumn_].isNull(phys);
    std::string sql = "DELETE FROM " + quoteIdent(table_) +
                      (byKey ? " WHERE " + quoteIdent(data().columns[keyColumn_].name) + " = ?" : " WHERE rowid = ?");
    sqlite3_stmt* st = conn_->prepare(sql);
    if (byKey) {
        Value kv = cellValue(phys, keyColumn_);
        // A key that is not text is bound as the integer held in the column, the same way
        // writeRow() finds its row.
        bindValue(st, 1, kv.type() == Value::Type::Text ? kv : Value(data().cols[keyColumn_].i64(phys)));
    } else {
        sqlite3_bind_int64(st, 1, data().rowid[phys]);
    }
    // The guard lasts for the step alone, so writes made by others are logged as usual.
    std::optional<Connection::OwnWrites> own;
    if (store_ && store_->tracked) own.emplace(*conn_);
    int rc = sqlite3_step(st);
    own.reset();
    if (rc != SQLITE_DONE) {
        std::string msg = sqlite3_errmsg(conn_->handle());
        sqlite3_reset(st);
        throw DatabaseError(name_ + ": " + msg + " [" + sql + "]");
    }
    sqlite3_reset(st);
}

// Takes the rows marked gone out of this view in one pass; the order of the others is kept.
void Dataset::dropDeadRows() {
    // The caller has to clear the alive flags first. All groups are gone through and not only the
    // one shown, since the master may move to any of them later. The cursor is left for the caller
    // to set.
    const auto& alive = data().alive;
    auto gone = [&alive](uint32_t r) { return !alive[r]; };
    if (master_) {
        for (auto& [key, rows] : groups_) rows.erase(std::remove_if(rows.begin(), rows.end(), gone), rows.end());
        curView_ = nullptr;
    } else {
        rows_.erase(std::remove_if(rows_.begin(), rows_.end(), gone), rows_.end());
    }
    calcCache_.clear();
}

namespace {

// Rows deleted by one statement: few statements for many rows, and each a size the connection keeps.
constexpr size_t kDeleteBatch = 500;
// At least this many rows with consecutive rowids are deleted as one range.
constexpr size_t kRangeRun = 16;

}  // namespace

// Deletes the rows from the file, by key where the table has one and the row holds it, by rowid otherwise:
// in the file's order, a batch of rows a statement (the last batch is filled up by repeating its last row).
void Dataset::deleteStoredRows(std::vector<uint32_t> rows) {
    if (!conn_ || !conn_->connected()) throw DatabaseError(name_ + ": the connection is not open");
    // The list is taken by value because it is sorted here. Rowid order also makes the search for
    // consecutive runs below possible.
    std::sort(rows.begin(), rows.end(), [this](uint32_t a, uint32_t b) { return data().rowid[a] < data().rowid[b]; });
    std::vector<uint32_t> byKey, byRowid;
    for (uint32_t r : rows) (keyColumn_ >= 0 && !data().cols[keyColumn_].isNull(r) ? byKey : byRowid).push_back(r);
    std::string marks;
    for (size_t k = 0; k < kDeleteBatch; ++k) marks += k ? ", ?" : "?";
    auto run = [&](const std::vector<uint32_t>& list, bool keyed) {
        if (list.empty()) return;
        const std::string sql = "DELETE FROM " + quoteIdent(table_) + " WHERE " +
                                (keyed ? quoteIdent(data().columns[keyColumn_].name) : std::string("rowid")) + " IN (" +
                                marks + ")";
        sqlite3_stmt* st = conn_->prepare(sql);
        for (size_t at = 0; at < list.size(); at += kDeleteBatch) {
            for (size_t k = 0; k < kDeleteBatch; ++k) {
                // With 1200 rows there are three statements: 500 rows, 500 rows, and the last 200
                // with the final row repeated 300 times. A value that occurs twice in an IN list
                // has no further effect, and the SQL text stays the same for all of them.
                const uint32_t r = list[std::min(at + k, list.size() - 1)];
                const int i = static_cast<int>(k) + 1;
                if (keyed) {
                    const Value kv = cellValue(r, keyColumn_);
                    bindValue(st, i, kv.type() == Value::Type::Text ? kv : Value(data().cols[keyColumn_].i64(r)));
                } else {
                    sqlite3_bind_int64(st, i, data().rowid[r]);
                }
            }
            std::optional<Connection::OwnWrites> own;
            if (store_ && store_->tracked) own.emplace(*conn_);
            const int rc = sqlite3_step(st);
            own.reset();
            if (rc != SQLITE_DONE) {
                std::string msg = sqlite3_errmsg(conn_->handle());
                sqlite3_reset(st);
                sqlite3_clear_bindings(st);
                throw DatabaseError(name_ + ": " + msg + " [" + sql + "]");
            }
            sqlite3_reset(st);
            busyPulse(static_cast<unsigned>(kDeleteBatch));
        }
        sqlite3_clear_bindings(st);
    };
    run(byKey, true);
    // Rows with consecutive rowids (typed or posted one after the other) go by a range each: SQLite then
    // walks them in place instead of looking up each one.
    std::vector<uint32_t> scattered;
    std::vector<std::pair<int64_t, int64_t>> ranges;
    for (size_t i = 0; i < byRowid.size();) {
        size_t j = i + 1;
        while (j < byRowid.size() && data().rowid[byRowid[j]] == data().rowid[byRowid[j - 1]] + 1) ++j;
        // Rowids 10 to 29 make a run of 20 and go as one range, while 40 and 42 are handled
        // singly. A range deletes whatever lies between its ends, which is right only because a
        // run has no gaps.
        if (j - i >= kRangeRun)
            ranges.emplace_back(data().rowid[byRowid[i]], data().rowid[byRowid[j - 1]]);
        else
            scattered.insert(scattered.end(), byRowid.begin() + static_cast<std::ptrdiff_t>(i),
                             byRowid.begin() + static_cast<std::ptrdiff_t>(j));
        i = j;
    }
    if (!ranges.empty()) {
        const std::string sql = "DELETE FROM " + quoteIdent(table_) + " WHERE rowid BETWEEN ? AND ?";
        sqlite3_stmt* st = conn_->prepare(sql);
        for (const auto& [from, to] : ranges) {
            sqlite3_bind_int64(st, 1, from);
            sqlite3_bind_int64(st, 2, to);
            std::optional<Connection::OwnWrites> own;
            if (store_ && store_->tracked) own.emplace(*conn_);
            const int rc = sqlite3_step(st);
            own.reset();
            if (rc != SQLITE_DONE) {
                std::string msg = sqlite3_errmsg(conn_->handle());
                sqlite3_reset(st);
                throw DatabaseError(name_ + ": " + msg + " [" + sql + "]");
            }
            sqlite3_reset(st);
            busyPulse(static_cast<unsigned>(to - from + 1));
        }
    }
    run(scattered, false);
}

// Deletes the rows of the view for which picks() is true, with the cursor standing on each row
// while it is asked. It works in two steps: all rows are gone through first, and only then is
// anything deleted. The count goes to "removed" if that is given, and stays 0 when nothing was
// deleted.
bool Dataset::removeWhere(const std::function<bool(Dataset&)>& picks, int* removed) {
    checkActive();
    if (removed) *removed = 0;
    if (state_ == DatasetState::Insert || state_ == DatasetState::Edit) cancel();
    if (recordCount() == 0) return true;
    if (readOnly_) throw DatabaseError(name_ + ": Cannot modify a read-only dataset");
    // A copy: a hook that moves the cursor must not change which rows are gone through.
    const std::vector<uint32_t> rows = view();
    const int startPos = pos_;
    std::vector<uint32_t> gone;
    try {
        for (size_t i = 0; i < rows.size(); ++i) {
            pos_ = static_cast<int>(i);
            if (!picks(*this)) continue;
            if (beforeDelete) {
                try {
                    beforeDelete(*this);
                } catch (const Abort&) {
                    pos_ = startPos;
                    // A hook that refuses one row stops the whole operation. No row has been
                    // deleted at this point, so the cursor only has to go back.
                    return false;
                }
            }
            gone.push_back(rows[i]);
            busyPulse();
        }
    } catch (...) {
        pos_ = startPos;
        throw;
    }
    pos_ = startPos;
    if (gone.empty()) return true;
    {
        // All the batches go in one transaction, so a failure in a later one takes the earlier
        // ones back. The store is changed after the commit, and so never loses rows that the file
        // still has.
        Transaction tx(*conn_);
        deleteStoredRows(gone);
        tx.commit();
    }

    // What the file lost, the shared copy and every view over it lose at once.
    for (uint32_t p : gone) data().alive[p] = 0;
    // The cursor goes to the first surviving row at or after its old place: on B in A, B, C, D
    // with B and C deleted, it goes to D. If none is left after it, it goes to the last row. The
    // search needs the copied list, as the view itself is about to shrink.
    std::optional<uint32_t> stay;
    for (size_t i = startPos < 0 ? 0 : static_cast<size_t>(startPos); i < rows.size() && !stay; ++i)
        if (data().alive[rows[i]]) stay = rows[i];
    std::vector<Dataset*> others;
    std::vector<std::pair<bool, size_t>> othersAt;
    for (Dataset* d : sharers()) {
        if (d == this) continue;
        size_t at = 0;
        const bool k = d->currentRowOf(at);
        others.push_back(d);
        // The flags are already cleared here, so another view keeps its current row only if that
        // row was not among the deleted ones.
        othersAt.emplace_back(k && data().alive[at], at);
        if (!d->viewStale_) d->dropDeadRows();
    }
    dropDeadRows();
    const auto& v = view();
    const int n = static_cast<int>(v.size());
    pos_ = n - 1;
    if (stay) {
        auto it = std::lower_bound(v.begin(), v.end(), *stay, [this](uint32_t a, uint32_t b) { return lessRow(a, b); });
        if (it != v.end() && *it == *stay) pos_ = static_cast<int>(it - v.begin());
    }
    eof_ = n == 0;
    bof_ = n == 0 || pos_ == 0;
    if (removed) *removed = static_cast<int>(gone.size());
    if (afterDelete) afterDelete(*this);
    notify(DatasetEvent::DataChanged);
    if (afterScroll) afterScroll(*this);
    for (Dataset* d : details_) d->masterMoved();
    for (size_t i = 0; i < others.size(); ++i) others[i]->storeChanged(othersAt[i].second, othersAt[i].first);
    return true;
}

// ---------------------------------------------------------------------------------------- listeners

int Dataset::addListener(Listener l) {
    // The id comes from a counter that only goes up, so the id of a removed listener is not given
    // out again.
    int id = nextListener_++;
    listeners_.emplace_back(id, std::move(l));
    return id;
}

// An id that is not registered is ignored.
void Dataset::removeListener(int id) {
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(), [id](auto& p) { return p.first == id; }),
                     listeners_.end());
}

// Calls may be nested: listeners stay silent until each disableControls() has been answered by an
// enableControls().
void Dataset::disableControls() { ++disableCount_; }

void Dataset::enableControls() {
    // Whatever happened in the meantime is reported as a single DataChanged, and only if there was
    // something. A call too many does nothing, because the count does not go below zero.
    if (disableCount_ > 0 && --disableCount_ == 0 && pendingChange_) {
        pendingChange_ = false;
        notify(DatasetEvent::DataChanged);
    }
}

void Dataset::notify(DatasetEvent e) {
    if (disableCount_ > 0) {
        // Only the fact that something happened is kept, not the kind of event. Hooks and details
        // are not held back by this, just the listeners.
        pendingChange_ = true;
        return;
    }
    // Goes through a copy, because a listener may add or remove listeners while it runs, which
    // would upset the loop. One removed during the round may therefore still be called once more.
    auto copy = listeners_;
    for (auto& [id, l] : copy) l(*this, e);
}

}  // namespace vt
