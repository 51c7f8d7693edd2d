#pragma once
// Running a reader over a text, and the error text it throws: shared by the tuning tests.

#include <sstream>
#include <string>

#include "velto_tuning/tunings.hpp"

namespace tuning_test {

// A stream reader (readSCLStream, readKBMStream) applied to a text.
template <typename Reader>
auto read_text(Reader reader, const std::string& text) {
    std::istringstream input(text);
    return reader(input);
}

// The text of the TuningError `call` throws, or "<no error>" when it returns.
template <typename Call>
std::string error_text(Call&& call) {
    try {
        call();
    } catch (const Tunings::TuningError& error) {
        return error.text();
    }
    return "<no error>";
}

} // namespace tuning_test
