#include "CellLoader.h"

#include <sqlite3.h>

#include <cctype>
#include <cmath>
#include <string>
#include <string_view>

#include "Date.h"
#include "Money.h"

namespace vt {

FieldKind kindFromDeclaredType(const char* decl) {
    if (!decl || !*decl) return FieldKind::Untyped;
    std::string d;
    for (const char* p = decl; *p; ++p) d.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(*p))));
    auto has = [&](const char* part) { return d.find(part) != std::string::npos; };
    if (has("INT")) return FieldKind::Integer;
    if (has("BOOL")) return FieldKind::Boolean;
    if (has("DATE")) return FieldKind::Date;
    if (has("CHAR") || has("TEXT") || has("CLOB")) return FieldKind::Text;
    if (has("REAL") || has("FLOA") || has("DOUB")) return FieldKind::Double;
    if (has("DEC") || has("NUM") || has("MONEY") || has("CURR")) return FieldKind::Money;
    return FieldKind::Untyped;
}

int64_t moneyUnitsFromReal(double d) {
    // The stored values carry at most four decimals, so scaling lands within a hair of a whole count;
    // anything else goes the careful way.
    double x = d * Money::Scale;
    if (std::fabs(x) < 9.0e17) {
        double r = std::nearbyint(x);
        if (std::fabs(x - r) < 1e-3) return static_cast<int64_t>(r);
    }
    return Money::fromDouble(d).units();
}

void appendCell(ColumnStore& c, sqlite3_stmt* st, int ci) {
    const int t = sqlite3_column_type(st, ci);
    if (t == SQLITE_NULL) {
        c.pushNull();
        return;
    }
    auto text = [&] {
        const unsigned char* p = sqlite3_column_text(st, ci);
        const int len = sqlite3_column_bytes(st, ci);
        return std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(len));
    };
    switch (c.kind()) {
        case FieldKind::Text:
        case FieldKind::Memo:
        case FieldKind::Untyped: c.pushText(text()); break;
        case FieldKind::Double: c.pushReal(sqlite3_column_double(st, ci)); break;
        case FieldKind::Money:
            if (t == SQLITE_INTEGER) {
                c.pushInt(sqlite3_column_int64(st, ci) * Money::Scale);
            } else if (t == SQLITE_FLOAT) {
                c.pushInt(moneyUnitsFromReal(sqlite3_column_double(st, ci)));
            } else if (auto m = Money::parse(text())) {
                c.pushInt(m->units());
            } else {
                c.pushNull();
            }
            break;
        case FieldKind::Date: {
            int32_t serial;
            if (t == SQLITE_TEXT && parseDateSerial(text(), serial))
                c.pushInt(serial);
            else
                c.pushNull();
            break;
        }
        default: c.pushInt(sqlite3_column_int64(st, ci)); break;
    }
}

}  // namespace vt
