#pragma once
// Preparation of a tuning preset: a Scala scale text and an optional keyboard-mapping text become the
// 128 note frequencies that are published, plus the facts about the scale that the editor shows.
// No exception leaves this layer: every failure is an error text.

#include "velto_tuning/prepared.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace velto_tuning {

// Returns the prepared tuning or the error text shown to the user.
std::expected<Prepared, std::string> prepare(std::string_view scl_text,
                                             std::optional<std::string_view> kbm_text);

} // namespace velto_tuning
