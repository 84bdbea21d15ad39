#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "Date.h"
#include "Money.h"

namespace vt {

// A loose value: what a caller hands to locate, findKey or Field::setValue, and what valueAt returns.
class Value {
public:
    enum class Type { Null, Int, Real, Text, Money, Date, Bool };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(int v) : v_(static_cast<int64_t>(v)) {}
    Value(int64_t v) : v_(v) {}
    Value(double v) : v_(v) {}
    Value(bool v) : v_(v) {}
    Value(const char* v) : v_(std::string(v)) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(std::string_view v) : v_(std::string(v)) {}
    Value(Money v) : v_(v) {}
    Value(Date v) { if (!v.isNull()) v_ = v; }

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isNull() const { return v_.index() == 0; }

    // Conversions as a field of that kind would read them; NULL reads as "" or 0.
    std::string toString() const;
    int64_t toInt() const;
    double toDouble() const;
    Money toMoney() const;
    Date toDate() const;
    bool toBool() const;

    friend bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

private:
    std::variant<std::monostate, int64_t, double, std::string, Money, Date, bool> v_;
};

}  // namespace vt
