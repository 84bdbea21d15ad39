#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Errors.h"
#include "Schema.h"
#include "TableData.h"
#include "Value.h"

struct sqlite3_stmt;

namespace vt {

class Connection;
class CompiledFilter;
struct SharedTable;
class Dataset;

enum class DatasetState { Inactive, Browse, Edit, Insert, CalcFields };

enum class DatasetEvent {
    Opened,        // the dataset was opened
    Closed,        // the dataset was closed
    DataChanged,   // the set or order of visible rows changed (refresh, filter, order, master move, post, delete)
    Scrolled,      // the current row moved
    StateChanged,  // edit, insert, post or cancel
    FieldChanged,  // a field of the edit buffer changed
};

struct LocateOptions {
    bool caseInsensitive = false;
    bool partialKey = false;  // the values are prefixes of the text fields
};

// A handle on one field of a dataset; it reads and writes the dataset's current row (or its edit buffer).
class Field {
public:
    Field(Dataset* ds, int index) : ds_(ds), index_(index) {}

    int index() const { return index_; }
    const std::string& name() const;
    FieldKind kind() const;
    int width() const;
    bool isCalculated() const;
    Dataset& dataset() const { return *ds_; }

    bool isNull() const;
    std::string asString() const;  // "" for NULL; dates "yyyy/MM/dd"; money with the decimals it needs
    int64_t asInteger() const;     // 0 for NULL
    double asDouble() const;
    Money asMoney() const;
    Date asDate() const;           // the null (zero) date for NULL
    bool asBoolean() const;
    Value value() const;
    std::string displayText() const;  // money with two decimals, dates "yyyy/MM/dd"

    // Setters need the dataset in edit or insert state (or, for calculated fields, in its calculation).
    // They return false when the field's validate hook refused the value (the value is not taken).
    // An empty text clears the field (stored as NULL). Texts are stored whole, whatever the field's width.
    bool setString(std::string_view v);
    bool setInteger(int64_t v);
    bool setDouble(double v);
    bool setMoney(Money v);
    bool setDate(Date v);  // a null date clears the field
    bool setBoolean(bool v);
    bool setValue(const Value& v);
    bool clear();

private:
    Dataset* ds_;
    int index_;
};

// A whole table of a year database held in memory, with the cursor, filter, ordering, master-detail link,
// calculated fields and hooks that the windows use. "SELECT * FROM <table>" is the only query; selection
// is done in memory. A post writes only the columns the edit changed, keyed by the table's key or, in a
// table without one, by the row's rowid.
//
// The datasets of one connection over one table share one copy of it: each keeps its own order, filter,
// link and current row, and a post, insert or delete through one shows in the others at once. A refresh
// reads again only the rows this connection wrote since (what the engine or a report stored), or the
// whole table when another connection wrote to the file or the written rows cannot be told.
class Dataset {
public:
    explicit Dataset(std::string name = {}, std::string tableName = {});
    ~Dataset();
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;

    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }

    // Binding. Changing the connection or table of an open dataset closes it.
    void setConnection(Connection* c);
    Connection* connection() const { return conn_; }
    void setTableName(std::string t);
    const std::string& tableName() const { return table_; }
    // The columns the owning window binds; open() fails with a database error when one is missing.
    void setBoundFields(std::vector<std::string> names);
    void addCalcField(std::string name, FieldKind kind, int width = 0);
    void setReadOnly(bool ro) { readOnly_ = ro; }
    bool readOnly() const { return readOnly_; }
    // Holds only the rows whose `field` equals `value`, read from the file with that condition (the value is
    // bound, never put into the SQL text), in a copy no other dataset shares; a refresh reads those rows
    // again. A row written through the dataset stays in it until then, whatever its field holds. An empty
    // field name holds the whole table again. Changing the scope of an open dataset closes it.
    void setRowScope(std::string field, Value value);
    const std::string& rowScopeField() const { return scopeField_; }
    const Value& rowScopeValue() const { return scopeValue_; }
    // With this on, post() writes the row and runs afterPost in one transaction, committed once: what the
    // hook writes goes with the row. A write that fails leaves the edit open, as without it; an error the
    // hook lets through undoes the row as well.
    void setAfterPostInTransaction(bool on) { afterPostTogether_ = on; }

    // Life cycle.
    void open();
    void close();
    bool active() const { return state_ != DatasetState::Inactive; }
    // Reads the table again; the current row stays current when it still exists and is visible.
    void refresh();
    // Whether this dataset shares its rows with `other` (both open on the same table and connection).
    bool sharesRowsWith(const Dataset& other) const;
    DatasetState state() const { return state_; }

    // Navigation over the visible rows.
    void first();
    void last();
    void next();
    void prior();
    bool eof() const {
        settleView();
        return eof_;
    }
    bool bof() const {
        settleView();
        return bof_;
    }
    int recordCount() const;
    int recNo() const;  // 1-based; 0 when there is no row
    void setRecNo(int n);
    bool isEmpty() const { return recordCount() == 0; }

    // Fields: the table's columns in file order, then the calculated fields. Names without regard to case.
    int fieldCount() const { return static_cast<int>(fields_.size()); }
    Field field(int index);
    Field field(std::string_view name);  // throws DatabaseError when there is no such field
    std::optional<Field> findField(std::string_view name);
    Field operator[](std::string_view name) { return field(name); }
    const ColumnInfo& fieldInfo(int index) const { return fields_[index].info; }
    int fieldIndex(std::string_view name) const;  // -1 when absent
    bool isCalculatedField(int index) const { return fields_.at(index).column < 0; }

    // Reading any visible row (0-based) without moving the cursor.
    Value valueAt(int row, int field) const;
    std::string displayTextAt(int row, int field) const;

    // Editing. edit/append/insert/post/remove return false when a hook aborted the action.
    bool edit();
    bool append();
    bool insert();  // as append: the new row takes its place in the order when it is posted
    bool post();
    void cancel();
    bool remove();
    // Removes every visible row that `picks` chooses, going through them from the first (it reads each row
    // as the current one); beforeDelete runs for each chosen row with that row current. All of them go, in
    // one transaction, or none: a refusal (Abort from beforeDelete; false) or a failure leaves every row.
    // The rows leave this view and the views sharing its rows together, without being read back;
    // afterDelete then runs once. The current row stays current when it is still there, otherwise the next
    // one that is. `removed` counts the rows that went.
    bool removeWhere(const std::function<bool(Dataset&)>& picks, int* removed = nullptr);
    bool modified() const { return modified_; }

    // Selection.
    void setFilter(std::string text);
    const std::string& filter() const { return filterText_; }
    void setFiltered(bool on);  // switching on parses the text: a malformed one throws FilterError
    bool filtered() const { return filtered_; }
    // Ordering by a field list, "GBRek;Verw"; empty keeps the table's order.
    void setIndexFieldNames(std::string names);
    const std::string& indexFieldNames() const { return indexNames_; }
    // Finds the first visible row whose fields ("GBRek;Periode") equal the values; moves there.
    bool locate(std::string_view fieldNames, const std::vector<Value>& values, LocateOptions opt = {});
    // Finds a row by the ordering fields (or, without an ordering, by the table's key); moves there.
    bool findKey(const std::vector<Value>& values);
    // Shows only the rows whose detail fields equal the master's current row. nullptr unlinks.
    void setMaster(Dataset* master, std::string masterFields, std::string detailFields);
    Dataset* master() const { return master_; }

    // Hooks. A hook throws vt::Abort to stop the action (after showing its own message, if any).
    std::function<void(Dataset&)> beforeOpen, afterOpen, beforeClose, afterClose;
    std::function<void(Dataset&)> beforeInsert, afterInsert, onNewRecord;
    std::function<void(Dataset&)> beforeEdit, afterEdit;
    std::function<void(Dataset&)> beforePost, afterPost;
    std::function<void(Dataset&)> beforeCancel, afterCancel;
    std::function<void(Dataset&)> beforeDelete, afterDelete;
    // Runs when a move away from the current row starts (after a pending edit is posted): the first, last,
    // next, prior, record-number, locate and find-key moves, and append/insert. Abort stops the move.
    std::function<void(Dataset&)> beforeScroll;
    std::function<void(Dataset&)> afterScroll;
    std::function<void(Dataset&)> onCalcFields;  // sets the calculated fields of the row being calculated
    void setValidator(std::string_view field, std::function<void(Field)> validate);

    // Change notifications for data-aware controls.
    using Listener = std::function<void(Dataset&, DatasetEvent)>;
    int addListener(Listener l);
    void removeListener(int id);
    void disableControls();
    void enableControls();

    // Used by the connection.
    void connectionClosing();
    void afterRollback();

    // Used by Field.
    Value get(int field) const;
    bool set(int field, Value v);

private:
    struct FieldSlot {
        ColumnInfo info;
        int column = -1;  // index into data_.cols, or -1 for a calculated field
        std::function<void(Field)> validate;
    };

    void loadTable();
    void acquireRows();
    void readWholeTable(bool shareIt);
    void applyWrittenRows(const std::vector<int64_t>& rowids);
    bool readsWholeInstead(size_t written);
    void readScopedRows();
    void dropScopedRead();
    std::vector<Dataset*> sharers();
    void rowsReplaced(int64_t keepRowid, bool keep);
    void storeChanged(size_t keepPhys, bool keep);
    void bindFields();
    void rebuildView(bool keepCurrent);
    void buildView(bool keep, size_t keepPhys);
    // A new filter chooses its rows when the view is next looked at, not when it is set: a report that
    // filters a view only for the engine's sake (which reads the filter, not the view) never pays for it.
    void markViewStale();
    void settleView() const {
        if (viewStale_) const_cast<Dataset*>(this)->rebuildView(true);
    }
    // The physical row of the current row, without settling a stale view (its remembered row instead).
    bool currentRowOf(size_t& phys) const;
    void buildIndex();
    void reviewRow(size_t phys);
    void dropRow(size_t phys);
    void dropDeadRows();
    void deleteStoredRow(size_t phys);
    void deleteStoredRows(std::vector<uint32_t> rows);
    bool movesRow(const std::vector<uint8_t>& changedColumns) const;
    bool qualifies(size_t phys) const;
    bool lessRow(size_t a, size_t b) const;
    bool lessRowFrom(size_t a, size_t b, size_t firstIndexField) const;
    void sortRowsFrom(std::vector<uint32_t>& rows, size_t firstIndexField) const;
    void sortOnFirstText(std::vector<uint32_t>& rows) const;
    std::string linkKeyOfRow(size_t phys) const;
    std::string linkKeyOfMaster() const;
    void masterMoved();
    const std::vector<uint32_t>& view() const;
    std::vector<uint32_t>& viewMut();
    void setPos(int pos, bool notify = true);
    size_t currentPhys() const;
    Value cellValue(size_t phys, int column) const;
    void storeCell(size_t phys, int column, const Value& v);
    Value calcValue(size_t phys, int field) const;
    void notify(DatasetEvent e);
    void checkActive() const;
    void checkBrowse(const char* what);
    void writeRow(bool inserting);
    std::vector<int> resolveFields(std::string_view names) const;

    std::string name_;
    std::string table_;
    Connection* conn_ = nullptr;
    DatasetState state_ = DatasetState::Inactive;
    bool readOnly_ = false;
    std::string scopeField_;
    Value scopeValue_;
    // The scope's prepared read, kept from one open to the next: a window reads one document after another
    // through the same dataset.
    sqlite3_stmt* scopedRead_ = nullptr;
    std::string scopedReadSql_;
    bool scopedReadBusy_ = false;
    bool afterPostTogether_ = false;
    bool writing_ = false;  // post() is writing the row in its own transaction
    std::vector<std::string> bound_;
    std::vector<ColumnInfo> calcDefs_;
    std::unordered_map<std::string, std::function<void(Field)>> pendingValidators_;
    const TableDef* def_ = nullptr;
    int keyColumn_ = -1;

    TableData& data() const { return *tableData_; }
    std::shared_ptr<SharedTable> store_;
    TableData* tableData_;  // the shared copy's rows, or an empty table while closed
    static TableData kNoTable;
    std::vector<FieldSlot> fields_;

    std::string filterText_;
    bool filtered_ = false;
    std::unique_ptr<CompiledFilter> filter_;
    std::string indexNames_;
    std::vector<int> indexCols_;

    Dataset* master_ = nullptr;
    std::vector<Dataset*> details_;
    std::string masterFieldNames_, detailFieldNames_;
    std::vector<int> masterFields_, detailCols_;
    std::unordered_map<std::string, std::vector<uint32_t>> groups_;
    std::string currentGroup_;
    mutable const std::vector<uint32_t>* curView_ = nullptr;  // the current group; nullptr: look it up again

    std::vector<uint32_t> rows_;  // visible rows when there is no master link
    static const std::vector<uint32_t> kNoRows;
    int pos_ = -1;
    bool eof_ = true, bof_ = true;
    bool viewStale_ = false;
    bool staleKeep_ = false;
    size_t staleKeepPhys_ = 0;

    std::vector<Value> buffer_;
    std::vector<uint8_t> changed_;
    bool modified_ = false;
    size_t editPhys_ = 0;

    mutable std::unordered_map<size_t, std::vector<Value>> calcCache_;
    mutable std::vector<Value> calcRow_;
    mutable size_t calcPhys_ = 0;
    mutable bool inCalc_ = false;
    bool calcFromBuffer_ = false;

    std::vector<std::pair<int, Listener>> listeners_;
    int nextListener_ = 1;
    int disableCount_ = 0;
    bool pendingChange_ = false;
};

}  // namespace vt
