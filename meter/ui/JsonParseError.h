#pragma once
// The one fault of the JSON reader: a fixed message, no position.

#include <stdexcept>

namespace Json {

class ParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace Json
