#pragma once
#include <stdexcept>
#include <string>

namespace vt {

// A failure of the database layer: SQLite's own errors, a missing column, a value that does not fit its field.
class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const std::string& what) : std::runtime_error(what) {}
};

// A filter text that cannot be parsed or names a field the dataset does not have.
class FilterError : public DatabaseError {
public:
    explicit FilterError(const std::string& what) : DatabaseError(what) {}
};

// Thrown by a hook to stop the action silently (the hook has shown its message, if any).
class Abort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

}  // namespace vt
