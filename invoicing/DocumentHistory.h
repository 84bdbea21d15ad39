#pragma once
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Date.h"
#include "DocumentPrint.h"
#include "InvoiceUnit.h"
#include "Money.h"

namespace vt {
class Connection;
}

namespace vt::invoicing {

// The name the history browser shows for a posted document's type: "Belastingfaktuur", "Kredietnota",
// "Aankopefaktuur" or "Debietnota"; empty for a type the posting never writes.
QString historyTypeName(int tipe);

// Which history window shows a posted document: tax invoices and credit notes the sales window, purchase
// and debit notes the purchase window.
enum class HistoryWindow { Sales, Purchase };
HistoryWindow historyWindowFor(int tipe);
// The types each history window lists of its own accord.
std::vector<int> historyTypesOf(HistoryWindow window);

// The reprint's title by the document's type ("TAX INVOICE - Copy", ...); empty for any other type.
QString historyCopyTitle(int tipe);

// One posted document's header (`Gfaktuur2018`) as stored.
struct HistoryHeader {
    std::string number;
    int type = 0;
    std::optional<int64_t> period;
    std::optional<Date> date;
    std::string client;
    std::string clientName;
    std::string message;
    std::string orderNo;
    bool inclusive = false;
    Money subTotal, vat, total;
};

// One line of a posted document (`GFakDet2018`) as stored, with its amounts worked out at today's rate of
// its VAT code and the document's stored `Inklusief`.
struct HistoryLine {
    std::string account, accountName, costCode, description;
    std::optional<double> quantity;
    std::optional<Money> unitPrice;
    std::optional<int64_t> vatCode;
    std::optional<double> rate;  // the code's percentage now; none when the code is gone
    LineAmounts amounts;
};

// The posted document `number`, found without regard to case; nothing when the history has none.
std::optional<HistoryHeader> readHistoryHeader(Connection& year, const std::string& number);

// The lines of the posted document `header`, in the order they were written, worked out with its stored
// `Inklusief`.
std::vector<HistoryLine> readHistoryLines(Connection& year, const HistoryHeader& header);

// The numbers of the posted documents of `types`, or of the client `account`, in number order.
std::vector<std::string> historyNumbersOfTypes(Connection& year, const std::vector<int>& types);
std::vector<std::string> historyNumbersOfClient(Connection& year, const std::string& account);

// The type of the posted document `number`, without regard to case, read by its key alone; -1 when the
// history has no such document.
int historyTypeOf(Connection& year, const std::string& number);

// Whether the lines, worked out at today's rates, come to other totals than those stored with the document:
// a rate changed after it was posted, and its copy's lines would disagree with the totals beside them.
bool linesDisagreeWithTotals(const HistoryHeader& header, const std::vector<HistoryLine>& lines);

// The period's text: its number, " - ", begin date, `separator`, end date; empty when the period is gone.
QString periodDescription(Connection& year, std::optional<int64_t> period, const QString& separator);

// The client's current address row (`RekBes2018`), the first for `account`; all empty when there is none.
struct HistoryAddress {
    QString Adreslyn1, Adreslyn2, Adreslyn3, Poskode, Tel, Faks, Sel, EPos, BTWNo;
};
HistoryAddress historyAddress(Connection& year, const std::string& account);

// The warning the window and its reprint show for such a document.
QString disagreementWarning();

// The reprint "FR_FaktuurGeskidenis": the tax invoice's layout with its bank details, "Invoice Number" for
// the document's number and, when `disagrees`, the warning beside the bank details. `print` must carry
// PrintTaxInvoice (the bank details band) and outlive the report.
std::unique_ptr<report::Report> historyReport(const DocumentPrint& print, bool disagrees);

}  // namespace vt::invoicing
