#pragma once

#include "base/programmererror.h"

#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace quillon {

// What the user is told when an operation fails: an alert title and its message.
struct Error {
    QString title;
    QString message;
};

// Result of a call that can fail with a message for the user.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : m_state(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<0>(checked()); }
    T& value() & { return std::get<0>(checked()); }
    T&& value() && { return std::get<0>(std::move(checked())); }

    const Error& error() const {
        if (ok()) throw ProgrammerError("error() asked of a successful result");
        return std::get<1>(m_state);
    }

private:
    const std::variant<T, Error>& checked() const {
        if (!ok()) throw ProgrammerError("value() asked of a failed result");
        return m_state;
    }
    std::variant<T, Error>& checked() {
        if (!ok()) throw ProgrammerError("value() asked of a failed result");
        return m_state;
    }

    std::variant<T, Error> m_state;
};

// A call that can fail but returns nothing.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : m_error(std::move(error)) {}

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }
    const Error& error() const {
        if (ok()) throw ProgrammerError("error() asked of a successful result");
        return *m_error;
    }

private:
    std::optional<Error> m_error;
};

using Status = Result<void>;

}  // namespace quillon
