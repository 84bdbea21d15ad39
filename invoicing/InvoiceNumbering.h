#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vt::invoicing {

// The five kinds of document, by the code stored in a document's `Tipe`. Quotations are numbered,
// printed and removed like the others but never reach the ledger.
enum class DocumentType { TaxInvoice = 0, CreditNote = 1, PurchaseNote = 2, DebitNote = 3, Quotation = 4 };

// What the program knows of one kind of document.
struct DocumentTypeInfo {
    DocumentType type;
    const char* listName;       // in the invoice window's type list
    const char* section;        // of FAKTUUR.INI: the kind's prefix and next counter
    const char* title;          // printed at the head of the document
    const char* clientLegText;  // the text of the client's leg when it is posted; empty when it never is
    bool posted;
};

// The kinds in code order, 0 to 4.
const std::array<DocumentTypeInfo, 5>& documentTypes();
// The kind of code `code`; throws std::out_of_range for a code outside 0 to 4.
const DocumentTypeInfo& documentType(int code);

// The decimal text of `value` with "0" put in front until it is `width` characters long; a longer text is
// not cut. ZeroPad(7, 4) is "0007", ZeroPad(12345, 4) is "12345".
std::string ZeroPad(std::int64_t value, int width);

// The year's invoice settings file in `yearFolder`: the existing "FAKTUUR.INI" under whatever case it is
// spelt in, or folder/"FAKTUUR.INI" when the folder holds none, so that a first write creates that name.
std::filesystem::path invoiceSettingsFile(const std::filesystem::path& yearFolder);

// The prefix and the next counter of one kind, as the settings file holds them.
struct NumberingKeys {
    std::string prefix;
    std::int64_t counter = 0;
};

// Reads "VOORVOEGSEL" and "NOMMER" of the kind's section. A missing prefix is `defaultPrefix`; a prefix that
// is present but empty stays empty. A missing counter, or one that is not a whole number, is 0.
NumberingKeys readNumbering(const std::filesystem::path& yearFolder, int type, std::string_view defaultPrefix = "FAKT");

// The number proposed for the next document of a kind: its prefix ("FAKT" when the file has none) followed
// by its counter padded to four digits, "FAKT0000" in a year without the file.
std::string nextInvoiceNumber(const std::filesystem::path& yearFolder, int type);

// Raises the kind's counter by one and writes it at once; nothing else in the file changes. A year without
// the file gets one holding only that key. A counter that is not a whole number counts as 0 and becomes 1.
void incrementInvoiceNumber(const std::filesystem::path& yearFolder, int type);

// The prefix as the posting compares it with a document number: its first 20 characters.
std::string postingPrefix(std::string_view prefix);

// The counter a document number was made from: the number without as many leading characters as the prefix
// has, the prefix kept to its first 20 (the number need not start with the prefix; all of it when the
// prefix is empty), read as decimal
// digits. Nothing when that part is empty, holds anything but the digits 0 to 9 (signs and blanks
// included) or does not fit a counter; such a document cannot be posted.
std::optional<std::int64_t> numberPart(std::string_view documentNumber, std::string_view prefix);

}  // namespace vt::invoicing
