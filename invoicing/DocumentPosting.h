#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Date.h"
#include "Money.h"
#include "InvoiceUnit.h"
#include "Posting.h"

namespace vt {
class Connection;
}

namespace vt::invoicing {

// One line of an open document (`FakDet2018`) as it is posted.
struct DocumentLine {
    int64_t nr = 0;  // the line's `Nr`, by which the window finds it again
    std::string account;
    std::string accountName;
    std::string costCode;
    std::string description;
    std::optional<double> quantity;
    std::optional<Money> unitPrice;
    std::optional<int64_t> vatCode;
};

// An open document (`faktuur2018` and its lines in the order the window shows them).
struct Document {
    std::string number;
    int type = 0;
    std::optional<int64_t> period;
    std::optional<Date> date;
    std::string client;      // the header's `GBRek`
    std::string clientName;  // the header's `Rekening`
    std::string message;
    std::string orderNo;
    bool inclusive = false;
    std::vector<DocumentLine> lines;
};

// The open document `number` with its lines, as stored; nothing when there is no such document.
std::optional<Document> readOpenDocument(Connection& year, const std::string& number);

// What the lines come to at the rates stored now: each line's amounts and the document's totals, so that
// the client's leg always balances the line and VAT legs.
struct DocumentTotals {
    std::vector<LineAmounts> lines;
    Money subTotal, vat, total;
};
DocumentTotals documentTotals(const Document& doc, const capture::CodeTables& codes);

// Every row a document posts, in the order it is written: per line the line leg, the VAT leg and the cost
// record where the line has a cost code; then the client's leg. The sides follow the document type (a tax
// invoice or debit note credits its lines and debits the client, the other types the other way round);
// under payment basis the VAT stays on the provision account 801/000. `pdf` goes into every leg.
struct DocumentRows {
    DocumentTotals totals;
    std::vector<capture::LinePosting> lines;
    capture::Leg client;
};
DocumentRows documentRows(const Document& doc, const capture::CodeTables& codes, capture::VatBasis basis,
                          const std::string& pdf);

// Why a document cannot be posted: the message and, for a fault of one line, that line's index.
struct DocumentRefusal {
    std::string message;
    int line = -1;
};

// The checks made before anything is written, in the order the user meets them: a client; every line's
// account, description, quantity, price and VAT code filled in, the account in the chart and the VAT code
// among the VAT codes; the period among the periods; the client's account in the chart.
std::optional<DocumentRefusal> checkDocument(const Document& doc, const capture::CodeTables& codes);

// The codes a document's checks and legs need, each looked up by its key: its accounts, its period and its
// lines' VAT codes, as stored now.
capture::CodeTables documentCodes(Connection& year, const Document& doc);

// Why the number cannot be posted under `prefix`: its number part is no whole decimal number, or a posted
// document of the history already has it, in whatever case.
std::optional<std::string> refusedPostingNumber(Connection& year, const std::string& number, const std::string& prefix);

// How the posting of one document ended.
struct DocumentPostingResult {
    capture::PostingOutcome outcome = capture::PostingOutcome::Failed;
    std::optional<DocumentRefusal> refusal;  // Refused: why
    std::string error;                       // Failed: the database's or the file system's message
    bool counterRaised = false;
    std::string counterError;  // the posting stands, but the counter could not be written
};

// What the posting needs beside the document: the year folder (its "FAKTUUR.INI"), and the PDF written under
// a temporary name with the name it takes when the posting is committed (both empty: no PDF).
struct DocumentPostingContext {
    std::filesystem::path yearFolder;
    std::filesystem::path pdfTemporary;
    std::filesystem::path pdfFinal;
};

// Posts the open document `doc` in one transaction: its legs, cost records, history header and lines
// (`Gfaktuur2018`, `GFakDet2018`, the history keeping the document's own type) and the deletion of the
// open document and its lines. The totals are worked out again from the lines just before the legs are
// written. The PDF is put in place only with the commit; a failure at any step leaves the ledger, the cost
// records, the history, the open document, the counter and the PDF folder as they were. After the commit
// the type's counter rises when the number is the one the counter proposed.
DocumentPostingResult postDocument(Connection& year, const Document& doc, const DocumentPostingContext& context);

}  // namespace vt::invoicing
