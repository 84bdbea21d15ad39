/*
 * Turns a filter text such as "Periode >= 3 and Code <> 'X'" into a flat list of comparisons and
 * tests table rows against it. CompiledFilter::compile runs a Parser, which splits the text into
 * tokens, builds a tree and resolves fields and literals against the table's columns.
 * Filter::flatten then turns the tree into linked steps, which matches follows for one row. The
 * parser writes straight into the Filter's arrays, whose entries refer to one another by index
 * because the arrays grow during parsing. Errors in the text surface as FilterError while
 * compiling.
 */
#include "Filter.h"

#include <charconv>
#include <optional>
#include <system_error>

#include "Date.h"
#include "Errors.h"
#include "Money.h"

namespace vt {

namespace {

enum class Op : uint8_t { Eq, Ne, Lt, Gt, Le, Ge };

// "5 < Periode" is "Periode > 5".
Op mirrored(Op op) {
    switch (op) {
        case Op::Lt: return Op::Gt;
        case Op::Gt: return Op::Lt;
        case Op::Le: return Op::Ge;
        case Op::Ge: return Op::Le;
        // = and <> read the same from both sides.
        default: return op;
    }
}

// Filter texts are short account numbers, codes and names: a loop in place beats a call to memcmp.
inline bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// Ordinal: bytes compared unsigned, a prefix before the longer text.
inline int ordinalCompare(std::string_view a, std::string_view b) {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        // A plain char may be signed, which would put bytes from 0x80 up, such as those of UTF-8
        // letters, before ASCII.
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// The comparison node types name the form in which both sides are compared, so that the evaluator
// needs no conversion: money units, date serials and booleans are all integers.
enum class NodeType : uint8_t {
    CmpInt,        // integer storage against an int64 literal
    CmpIntAsReal,  // integer storage against a literal with a fraction ("Periode < 2.5")
    CmpReal,       // double storage against a double literal
    CmpText,       // text storage against a literal in the filter's own pool, ordinal bytes
    And,
    Or,
};

// The parsed expression as a tree.
struct Node {
    NodeType type = NodeType::And;
    Op op = Op::Eq;
    int32_t col = 0;
    // And/Or: the children at kids[first, first + count). CmpText: the literal at pool[first, first + count).
    uint32_t first = 0;
    uint32_t count = 0;
    int64_t i = 0;
    double d = 0.0;
};

// The tree flattened into comparisons that each name the next one to test when they hold and when
// they do not, as short-circuit and/or would go on: evaluation is a loop without recursion, and each
// step one switch over the comparison's type and operator together.
struct Step {
    uint8_t code = 0;  // type * 6 + operator
    bool nullResult = false;  // a NULL field passes only <>
    int32_t col = 0;
    uint32_t onTrue = 0;  // the next step; the step count means "passes", one more "fails"
    uint32_t onFalse = 0;
    uint32_t first = 0;  // text literal in the pool
    uint32_t count = 0;
    int64_t i = 0;
    double d = 0.0;
};

// The factor is the number of operators and keeps the codes distinct: CmpText with Lt is 3 * 6 + 2
// = 20. It is constexpr so that holds can use it in its case labels.
constexpr uint8_t stepCode(NodeType t, Op op) { return static_cast<uint8_t>(static_cast<int>(t) * 6 + static_cast<int>(op)); }

// Deep enough for any filter a person or a window writes; bounds the recursion of parser and flattening.
constexpr int kMaxDepth = 200;

// Keeps column indexes and copies of the literals but no reference to the filter text or the
// table, so both may go away after compiling. A table given to matches must have the used columns
// at the same positions and with the same storage as the one compiled against, since the steps
// neither look up names nor check kinds.
class Filter final : public CompiledFilter {
public:
    std::vector<Node> nodes;
    std::vector<uint32_t> kids;
    std::vector<Step> steps;
    // Text literals one after another, addressed by offset because appending may move the buffer.
    std::string pool;
    // Indexes of the columns the filter uses, each once, in order of first mention.
    std::vector<int> cols;

    bool matches(const TableData& table, size_t row) const override {
        const Step* s = steps.data();
        const uint32_t n = static_cast<uint32_t>(steps.size());
        uint32_t at = 0;  // an empty filter has no steps and passes at once
        while (at < n) {
            const Step& st = s[at];
            // Both targets lie behind the current step, so the walk only moves forward and ends
            // after at most n tests.
            at = holds(st, table, row) ? st.onTrue : st.onFalse;
        }
        return at == n;
    }
    const std::vector<int>& columns() const override { return cols; }

    // Builds the steps from the tree under root; the tree is not needed afterwards.
    void flatten(uint32_t root) {
        // Each comparison becomes exactly one step, so the end marks n and n + 1 are known before
        // the first step is written.
        const uint32_t n = leaves(root);
        steps.reserve(n);
        emit(root, n, n + 1);
        nodes.clear();
        kids.clear();
    }

private:
    // The number of comparisons under a node, which is also the number of steps emit writes for
    // it.
    uint32_t leaves(uint32_t at) const {
        const Node& nd = nodes[at];
        if (nd.type != NodeType::And && nd.type != NodeType::Or) return 1;
        uint32_t sum = 0;
        for (uint32_t j = 0; j < nd.count; ++j) sum += leaves(kids[nd.first + j]);
        return sum;
    }

    // Writes the steps of a node, given where to go when the whole node holds and when it does
    // not. For "(a or b) and c" n is 3: a goes to 2 or 1, b to 2 or 4, and c to 3 or 4. So a true
    // a skips b, and when both are false c is not tested.
    void emit(uint32_t at, uint32_t onTrue, uint32_t onFalse) {
        const Node nd = nodes[at];
        if (nd.type == NodeType::And || nd.type == NodeType::Or) {
            for (uint32_t j = 0; j < nd.count; ++j) {
                const uint32_t kid = kids[nd.first + j];
                const bool last = j + 1 == nd.count;
                // The kid's steps start at the present size and take leaves(kid) places, so its
                // next sibling begins here. This must be worked out before the kid is emitted, as
                // that changes the size.
                const uint32_t next = static_cast<uint32_t>(steps.size()) + leaves(kid);
                // In an and, a kid that holds leads to the next one and a kid that fails decides
                // the whole; in an or it is the other way round. The last kid takes both targets
                // from the node itself.
                if (nd.type == NodeType::And) emit(kid, last ? onTrue : next, onFalse);
                else emit(kid, onTrue, last ? onFalse : next);
            }
            return;
        }
        Step st;
        st.code = stepCode(nd.type, nd.op);
        st.nullResult = nd.op == Op::Ne;
        st.col = nd.col;
        st.onTrue = onTrue;
        st.onFalse = onFalse;
        st.first = nd.first;
        st.count = nd.count;
        st.i = nd.i;
        st.d = nd.d;
        steps.push_back(st);
    }

    bool holds(const Step& st, const TableData& table, size_t row) const {
        const ColumnStore& c = table.cols[st.col];
        // Decided before the value is read: for a NULL Code, "Code <> 'X'" holds while "Code <
        // 'X'" does not.
        if (c.isNull(row)) return st.nullResult;
#define VT_FILTER_CASES(TYPE, VALUE, LITERAL)                            \
    case stepCode(NodeType::TYPE, Op::Eq): return (VALUE) == (LITERAL); \
    case stepCode(NodeType::TYPE, Op::Ne): return (VALUE) != (LITERAL); \
    case stepCode(NodeType::TYPE, Op::Lt): return (VALUE) < (LITERAL);  \
    case stepCode(NodeType::TYPE, Op::Gt): return (VALUE) > (LITERAL);  \
    case stepCode(NodeType::TYPE, Op::Le): return (VALUE) <= (LITERAL); \
    case stepCode(NodeType::TYPE, Op::Ge): return (VALUE) >= (LITERAL);
        // The type in the code was chosen from the column's kind while compiling, so each case
        // reads the storage that kind has.
        switch (st.code) {
            VT_FILTER_CASES(CmpInt, c.i64(row), st.i)
            VT_FILTER_CASES(CmpIntAsReal, static_cast<double>(c.i64(row)), st.d)
            VT_FILTER_CASES(CmpReal, c.f64(row), st.d)
            case stepCode(NodeType::CmpText, Op::Eq): return sameText(c.text(row), literal(st));
            case stepCode(NodeType::CmpText, Op::Ne): return !sameText(c.text(row), literal(st));
            // Byte order, not numeric order: in a text column "10" comes before "9".
            case stepCode(NodeType::CmpText, Op::Lt): return ordinalCompare(c.text(row), literal(st)) < 0;
            case stepCode(NodeType::CmpText, Op::Gt): return ordinalCompare(c.text(row), literal(st)) > 0;
            case stepCode(NodeType::CmpText, Op::Le): return ordinalCompare(c.text(row), literal(st)) <= 0;
            case stepCode(NodeType::CmpText, Op::Ge): return ordinalCompare(c.text(row), literal(st)) >= 0;
            // Not reached by emitted steps, because And and Or nodes are dissolved into the
            // targets.
            default: return false;
        }
#undef VT_FILTER_CASES
    }

    std::string_view literal(const Step& st) const { return std::string_view(pool.data() + st.first, st.count); }
};

enum class Tok { End, LParen, RParen, Ident, Number, String, Op, And, Or };

struct Token {
    Tok kind = Tok::End;
    size_t pos = 0;         // 0-based offset into the filter text
    std::string_view src;   // as written
    std::string value;      // a quoted text without its apostrophes and with '' made one
    Op op = Op::Eq;
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isIdentChar(char c) { return isIdentStart(c) || isDigit(c); }

// lowerWord must be given in lower case, as only s is folded.
bool isWordNoCase(std::string_view s, std::string_view lowerWord) {
    if (s.size() != lowerWord.size()) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerWord[i]) return false;
    }
    return true;
}

// i counts only when integral is set. A whole number too large for int64 is not integral either
// and is compared as a double.
struct Number {
    bool integral = false;  // no fraction and within int64: compare as integers
    int64_t i = 0;
    double d = 0.0;
};

// An optional sign, digits and an optional "." with decimals, with blanks around; nothing else.
std::optional<Number> parseNumber(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    s = s.substr(b, e - b);
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const size_t intStart = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    const size_t intEnd = i;
    bool fraction = false;
    size_t digits = intEnd - intStart;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) {
            // Only a digit other than 0 makes a fraction, so "2.0" is compared as the integer 2
            // and "2.5" as a double.
            if (s[i] != '0') fraction = true;
            ++i;
            ++digits;
        }
    }
    // Refuses a text without digits, such as "-" or ".", and one with something left over, such as
    // the e in "1e5".
    if (digits == 0 || i != s.size()) return std::nullopt;

    Number n;
    // from_chars takes no leading "+" and ignores the locale, which Qt sets from the environment.
    const std::string_view plain = s[0] == '+' ? s.substr(1) : s;
    // Done for whole numbers as well, because a Double column is compared through d alone.
    auto r = std::from_chars(plain.data(), plain.data() + plain.size(), n.d);
    if (r.ec != std::errc() && r.ec != std::errc::result_out_of_range) return std::nullopt;
    if (!fraction) {
        if (intEnd == intStart) {
            n.integral = true;  // ".0"
            n.i = 0;
        } else {
            // Parse sign and whole digits together so that INT64_MIN fits.
            std::string whole;
            if (s[0] == '-') whole.push_back('-');
            whole.append(s.substr(intStart, intEnd - intStart));
            auto ri = std::from_chars(whole.data(), whole.data() + whole.size(), n.i);
            // 9223372036854775807 still fits; one more does not, and the number is then left to d.
            n.integral = ri.ec == std::errc();
        }
    }
    return n;
}

// A recursive descent parser in which parseExpr handles or, parseTerm handles and, and parseFactor
// handles parentheses. Hence and binds tighter: "a or b and c" means "a or (b and c)". Each of
// these methods returns the index of a node in the Filter being filled. The tokens are views into
// the filter text, which has to outlive the parser.
class Parser {
public:
    Parser(std::string_view text, const TableData& table, Filter& out) : text_(text), table_(table), out_(out) {}

    void run() {
        tokenize();
        // Leaves the filter without steps, so every row passes. The first token exists even for an
        // empty text, since tokenize closes the list with End.
        if (tokens_[0].kind == Tok::End) return;  // empty or all blanks
        const uint32_t root = parseExpr(0);
        const Token& t = peek();
        // parseFactor consumes each ')' that belongs to a '(', so one left over here has no
        // partner.
        if (t.kind == Tok::RParen) fail("Unbalanced ')' at position " + posText(t));
        if (t.kind != Tok::End) fail("Unexpected " + describe(t) + " at position " + posText(t) + " after a complete expression");
        out_.flatten(root);
    }

private:
    std::string_view text_;
    const TableData& table_;
    Filter& out_;
    // Complete before parsing starts and unchanged from then on, so references to tokens stay
    // valid across the nested parse calls.
    std::vector<Token> tokens_;
    size_t at_ = 0;

    [[noreturn]] void fail(const std::string& problem) const {
        throw FilterError(problem + " in filter \"" + std::string(text_) + "\"");
    }

    // Positions in messages count bytes from 1.
    static std::string posText(const Token& t) { return std::to_string(t.pos + 1); }

    static std::string describe(const Token& t) {
        if (t.kind == Tok::End) return "end of text";
        return "'" + std::string(t.src) + "'";
    }

    void tokenize() {
        size_t i = 0;
        const size_t n = text_.size();
        while (true) {
            while (i < n && isBlank(text_[i])) ++i;
            Token t;
            t.pos = i;
            if (i >= n) {
                t.kind = Tok::End;
                tokens_.push_back(std::move(t));
                return;
            }
            const char c = text_[i];
            const size_t start = i;
            if (c == '(' || c == ')') {
                t.kind = c == '(' ? Tok::LParen : Tok::RParen;
                ++i;
            } else if (c == '=' || c == '<' || c == '>') {
                t.kind = Tok::Op;
                ++i;
                // Looks one character ahead so that <>, <= and >= become one token. "=<" stays two
                // tokens, and the parser then reports a missing operand.
                if (c == '=') t.op = Op::Eq;
                else if (c == '<' && i < n && text_[i] == '>') { t.op = Op::Ne; ++i; }
                else if (c == '<' && i < n && text_[i] == '=') { t.op = Op::Le; ++i; }
                else if (c == '>' && i < n && text_[i] == '=') { t.op = Op::Ge; ++i; }
                else t.op = c == '<' ? Op::Lt : Op::Gt;
            } else if (c == '\'') {
                t.kind = Tok::String;
                ++i;
                bool closed = false;
                while (i < n) {
                    if (text_[i] == '\'') {
                        // A doubled apostrophe stands for one and does not end the text: 'a''b'
                        // gives a'b, and '''' gives a single apostrophe.
                        if (i + 1 < n && text_[i + 1] == '\'') {
                            t.value.push_back('\'');
                            i += 2;
                            continue;
                        }
                        ++i;
                        closed = true;
                        break;
                    }
                    t.value.push_back(text_[i++]);
                }
                if (!closed) fail("Unterminated quoted text starting at position " + std::to_string(start + 1));
            } else if (isDigit(c) || c == '+' || c == '-' || c == '.') {
                t.kind = Tok::Number;
                // The grammar has no arithmetic, so a sign can only begin a number.
                if (c == '+' || c == '-') ++i;
                size_t digits = 0;
                while (i < n && isDigit(text_[i])) { ++i; ++digits; }
                if (i < n && text_[i] == '.') {
                    ++i;
                    while (i < n && isDigit(text_[i])) { ++i; ++digits; }
                }
                // A number runs into no letter, digit or further point: "1.2.3" and "12abc" are no numbers.
                while (i < n && (isIdentChar(text_[i]) || text_[i] == '.')) { ++i; digits = 0; }
                // A lone sign or point has no digits, and a run-on such as "12abc" has its count
                // reset just above, so both end here with the whole run quoted.
                if (digits == 0) fail("Malformed number '" + std::string(text_.substr(start, i - start)) + "' at position " + std::to_string(start + 1));
            } else if (isIdentStart(c)) {
                while (i < n && isIdentChar(text_[i])) ++i;
                const std::string_view word = text_.substr(start, i - start);
                // The two words are reserved in any mix of case and cannot serve as field names; a
                // longer word such as "Order" remains a field.
                t.kind = isWordNoCase(word, "and") ? Tok::And : isWordNoCase(word, "or") ? Tok::Or : Tok::Ident;
            } else {
                fail("Unexpected character '" + std::string(1, c) + "' at position " + std::to_string(start + 1));
            }
            t.src = text_.substr(start, i - start);
            tokens_.push_back(std::move(t));
        }
    }

    const Token& peek() const { return tokens_[at_]; }
    const Token& next() {
        const Token& t = tokens_[at_];
        // Never moves past End, so peek and next stay within the list however often an incomplete
        // text makes the parser ask for more.
        if (t.kind != Tok::End) ++at_;
        return t;
    }

    static bool isOperand(const Token& t) { return t.kind == Tok::Ident || t.kind == Tok::Number || t.kind == Tok::String; }

    uint32_t parseExpr(int depth) {
        std::vector<uint32_t> parts{parseTerm(depth)};
        while (peek().kind == Tok::Or) {
            next();
            parts.push_back(parseTerm(depth));
        }
        return combine(NodeType::Or, parts);
    }

    uint32_t parseTerm(int depth) {
        std::vector<uint32_t> parts{parseFactor(depth)};
        while (peek().kind == Tok::And) {
            next();
            parts.push_back(parseFactor(depth));
        }
        return combine(NodeType::And, parts);
    }

    uint32_t parseFactor(int depth) {
        const Token& t = peek();
        if (t.kind == Tok::LParen) {
            next();
            // The outermost level has depth 0, so 200 nested parentheses are accepted and the next
            // one is refused.
            if (depth >= kMaxDepth) fail("Parentheses nested too deeply at position " + posText(t));
            const uint32_t n = parseExpr(depth + 1);
            const Token& close = peek();
            if (close.kind != Tok::RParen)
                fail("Missing ')' for the '(' at position " + posText(t) + ", found " + describe(close));
            next();
            return n;
        }
        return parseComparison();
    }

    uint32_t parseComparison() {
        // The three tokens are taken and checked in order, so the message is about the first one
        // that does not fit.
        const Token& a = next();
        if (!isOperand(a)) {
            if (a.kind == Tok::Op) fail("Missing operand before " + describe(a) + " at position " + posText(a));
            fail("Missing comparison at position " + posText(a) + ", found " + describe(a));
        }
        const Token& opTok = next();
        if (opTok.kind != Tok::Op)
            fail("Missing comparison operator after " + describe(a) + " at position " + posText(opTok) + ", found " + describe(opTok));
        const Token& b = next();
        if (!isOperand(b))
            fail("Missing operand after " + describe(opTok) + " at position " + posText(b) + ", found " + describe(b));

        const bool fieldLeft = a.kind == Tok::Ident;
        const bool fieldRight = b.kind == Tok::Ident;
        // The comparison as written, from the start of the left operand to the end of the right
        // one, for the messages below.
        const std::string where = std::string(text_.substr(a.pos, b.pos + b.src.size() - a.pos));
        if (fieldLeft && fieldRight) fail("Expected a quoted text or a number on one side of '" + where + "'");
        if (!fieldLeft && !fieldRight) fail("Expected a field name on one side of '" + where + "'");
        const Token& field = fieldLeft ? a : b;
        const Token& literal = fieldLeft ? b : a;
        const Op op = fieldLeft ? opTok.op : mirrored(opTok.op);
        return comparison(field, op, literal);
    }

    // Chooses the form of comparison from the column's kind and converts the literal once, so
    // testing a row needs no parsing. The kind decides, not the quotes: "Periode = '5'" on an
    // integer column compares integers, and "Code = 0100" on a text column compares with the text
    // 0100, leading zero included.
    uint32_t comparison(const Token& field, Op op, const Token& literal) {
        const int idx = table_.columnIndex(field.src);
        if (idx < 0) fail("Field '" + std::string(field.src) + "' not found");
        const ColumnStore& store = table_.cols.at(static_cast<size_t>(idx));
        const std::string& name = table_.columns[static_cast<size_t>(idx)].name;
        // A quoted literal's text, or a number as it is written.
        const std::string litText = literal.kind == Tok::String ? literal.value : std::string(literal.src);

        Node nd;
        nd.op = op;
        nd.col = idx;
        switch (store.kind()) {
            case FieldKind::Text:
            case FieldKind::Memo:
            case FieldKind::Untyped:
                nd.type = NodeType::CmpText;
                // The offset has to be taken before the literal is appended.
                nd.first = static_cast<uint32_t>(out_.pool.size());
                nd.count = static_cast<uint32_t>(litText.size());
                out_.pool += litText;
                break;
            case FieldKind::Integer:
            case FieldKind::Boolean:
            case FieldKind::AutoNumber: {
                // This holds for Boolean fields too. An unquoted true is taken for a field name
                // and refused in parseComparison, and a quoted one fails here as no number.
                const auto num = parseNumber(litText);
                if (!num) fail("'" + litText + "' is not a number for field '" + name + "'");
                if (num->integral) {
                    nd.type = NodeType::CmpInt;
                    nd.i = num->i;
                } else {
                    nd.type = NodeType::CmpIntAsReal;
                    nd.d = num->d;
                }
                break;
            }
            case FieldKind::Double: {
                const auto num = parseNumber(litText);
                if (!num) fail("'" + litText + "' is not a number for field '" + name + "'");
                nd.type = NodeType::CmpReal;
                nd.d = num->d;
                break;
            }
            case FieldKind::Money: {
                // The amount is turned into the units the column stores, so equality is tested on
                // integers without rounding.
                const auto m = Money::parse(litText);
                if (!m) fail("'" + litText + "' is not an amount for field '" + name + "'");
                nd.type = NodeType::CmpInt;
                nd.i = m->units();
                break;
            }
            case FieldKind::Date: {
                // A date has to be quoted: an unquoted 2024-03-01 splits into the numbers 2024,
                // -03 and -01, and 2024 alone is not a date. A time of day in the literal is
                // dropped, so the comparison is by whole days.
                const auto d = Date::parse(litText);
                if (!d) fail("'" + litText + "' is not a date (yyyy/MM/dd or yyyy-MM-dd) for field '" + name + "'");
                nd.type = NodeType::CmpInt;
                nd.i = d->serial();
                break;
            }
        }
        bool seen = false;
        for (int c : out_.cols) seen = seen || c == idx;
        if (!seen) out_.cols.push_back(idx);
        out_.nodes.push_back(nd);
        return static_cast<uint32_t>(out_.nodes.size() - 1);
    }

    // One node for a run of and-ed (or or-ed) parts; a part of the same type is spliced in, so that
    // "(a and b) and c" is evaluated as one list.
    uint32_t combine(NodeType type, const std::vector<uint32_t>& parts) {
        // A single part needs no node of its own: a lone comparison passes unchanged through
        // parseTerm and parseExpr, and And and Or nodes have at least two kids.
        if (parts.size() == 1) return parts[0];
        // Gathered apart first, because spliced kids come from out_.kids itself and inserting a
        // vector's own range into it is not allowed.
        std::vector<uint32_t> list;
        for (uint32_t p : parts) {
            const Node& pn = out_.nodes[p];
            // One level of splicing is enough, since the part went through combine itself and
            // holds no kid of its own type. Its node stays in the array, no longer referred to,
            // until flatten clears it.
            if (pn.type == type) list.insert(list.end(), out_.kids.begin() + pn.first, out_.kids.begin() + pn.first + pn.count);
            else list.push_back(p);
        }
        Node nd;
        nd.type = type;
        nd.first = static_cast<uint32_t>(out_.kids.size());
        nd.count = static_cast<uint32_t>(list.size());
        out_.kids.insert(out_.kids.end(), list.begin(), list.end());
        out_.nodes.push_back(nd);
        return static_cast<uint32_t>(out_.nodes.size() - 1);
    }
};

}  // namespace

// A parse error leaves by exception, and the unique_ptr then frees the half-built filter, so
// callers get a complete filter or none.
std::unique_ptr<CompiledFilter> CompiledFilter::compile(std::string_view text, const TableData& table) {
    auto f = std::make_unique<Filter>();
    Parser(text, table, *f).run();
    return f;
}

// Doubles each apostrophe, which tokenize undoes: a'b becomes a''b. The enclosing apostrophes are
// not added here; filterLiteral does that.
std::string filterEscape(std::string_view value) {
    std::string out;
    // Leaves room for two apostrophes; with more of them the string grows as usual.
    out.reserve(value.size() + 2);
    for (char c : value) {
        out.push_back(c);
        if (c == '\'') out.push_back('\'');
    }
    return out;
}

std::string filterLiteral(std::string_view value) { return "'" + filterEscape(value) + "'"; }

}  // namespace vt
