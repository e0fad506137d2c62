#pragma once

#include <stdexcept>
#include <string>

namespace quillon {

// Thrown only for mistakes in the calling code (an index outside an array, a value asked of a
// failed result). Never used for bad input from files or users: those get a Result with a message.
class ProgrammerError : public std::logic_error {
public:
    explicit ProgrammerError(const std::string& what) : std::logic_error("ProgrammerError: " + what) {}
};

}  // namespace quillon
