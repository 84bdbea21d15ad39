/*
 * Builds document numbers from a prefix and a counter that each document type keeps in its own
 * section of the year folder's settings file, and reads the counter part back out of a number.
 * Asking for the next number does not use it up: nextInvoiceNumber gives the same answer until
 * incrementInvoiceNumber has raised the counter. Prefixes are measured in UTF-8 characters, not
 * bytes, so that a cut does not split a letter.
 */
#include "InvoiceNumbering.h"

#include <limits>
#include <stdexcept>

#include "FileResolver.h"
#include "IniFile.h"

namespace vt::invoicing {

namespace {

constexpr const char* kSettingsFile = "FAKTUUR.INI";
constexpr const char* kPrefixKey = "VOORVOEGSEL";
constexpr const char* kCounterKey = "NOMMER";
// Counted in characters, so a prefix with accented letters may take more than 20 bytes.
constexpr std::size_t kPrefixLength = 20;

// Where the character after the first `count` characters of a UTF-8 text begins (the text's end when it
// has fewer). A character is a lead byte with its continuation bytes.
std::size_t skipCharacters(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t n = 0; n < count && at < text.size(); ++n) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    return at;
}

// Counts the bytes that are not continuation bytes: "é1" is three bytes and gives 2.
std::size_t characterCount(std::string_view text) {
    std::size_t n = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

const std::array<DocumentTypeInfo, 5>& documentTypes() {
    // documentType uses the code as an index into this array, so the order of the rows is part of
    // their meaning.
    static const std::array<DocumentTypeInfo, 5> types = {{
        {DocumentType::TaxInvoice, "Tax invoice", "FAKTUUR", "TAX INVOICE", "Invoice", true},
        {DocumentType::CreditNote, "Credit note", "KREDIETNOTA", "CREDIT NOTE", "Credit Note", true},
        {DocumentType::PurchaseNote, "Purchase note", "AANKOOPFAKTUUR", "PURCHASE NOTE", "Purchase Note", true},
        {DocumentType::DebitNote, "Debit note", "DEBIETNOTA", "DEBIT NOTE", "Debit Note", true},
        {DocumentType::Quotation, "Quotation", "QUOTATION", "QUOTATION", "", false},
    }};
    return types;
}

const DocumentTypeInfo& documentType(int code) {
    if (code < 0 || code >= static_cast<int>(documentTypes().size()))
        throw std::out_of_range("no document type " + std::to_string(code));
    return documentTypes()[static_cast<std::size_t>(code)];
}

// Pads but never cuts: 42 at width 4 gives 0042, and 12345 stays 12345.
std::string ZeroPad(std::int64_t value, int width) {
    std::string text = std::to_string(value);
    if (width > 0 && text.size() < static_cast<std::size_t>(width))
        text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
    return text;
}

std::filesystem::path invoiceSettingsFile(const std::filesystem::path& yearFolder) {
    return resolveNoCase(yearFolder, kSettingsFile);
}

// A missing prefix falls back to defaultPrefix and a missing counter to 0; an unknown type throws.
NumberingKeys readNumbering(const std::filesystem::path& yearFolder, int type, std::string_view defaultPrefix) {
    const char* section = documentType(type).section;
    const IniFile ini(invoiceSettingsFile(yearFolder));
    return {ini.readString(section, kPrefixKey, defaultPrefix), ini.readInteger(section, kCounterKey, 0)};
}

std::string nextInvoiceNumber(const std::filesystem::path& yearFolder, int type) {
    const NumberingKeys keys = readNumbering(yearFolder, type);
    // Prefix INV with counter 7 gives INV0007; past 9999 the number just grows longer.
    return keys.prefix + ZeroPad(keys.counter, 4);
}

void incrementInvoiceNumber(const std::filesystem::path& yearFolder, int type) {
    const char* section = documentType(type).section;
    IniFile ini(invoiceSettingsFile(yearFolder));
    const std::int64_t counter = ini.readInteger(section, kCounterKey, 0);
    // Checked before adding, as signed overflow is undefined; the file is left unwritten.
    if (counter == std::numeric_limits<std::int64_t>::max())
        throw std::overflow_error(std::string("The counter of ") + section + " cannot be raised any further");
    ini.writeInteger(section, kCounterKey, counter + 1);
    ini.save();
}

std::string postingPrefix(std::string_view prefix) {
    return std::string(prefix.substr(0, skipCharacters(prefix, kPrefixLength)));
}

// Skips as many characters as the shortened prefix has without comparing them: with INV, both
// INV0042 and ABC0042 give 42. No digits, another character or too large a value gives nothing.
std::optional<std::int64_t> numberPart(std::string_view documentNumber, std::string_view prefix) {
    const std::size_t cut = characterCount(postingPrefix(prefix));
    const std::string_view digits = documentNumber.substr(skipCharacters(documentNumber, cut));
    if (digits.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        const int d = c - '0';
        // Tests the limit before multiplying, so that the value itself cannot overflow.
        if (value > (std::numeric_limits<std::int64_t>::max() - d) / 10) return std::nullopt;
        value = value * 10 + d;
    }
    return value;
}

}  // namespace vt::invoicing
