// velto_tuning::prepare: the value-or-error face of prepare_into.

#include "velto_tuning/prepare.hpp"

namespace velto_tuning {

std::expected<Prepared, std::string> prepare(std::string_view scl_text,
                                             std::optional<std::string_view> kbm_text) {
    Prepared prepared;
    // A set result from prepare_into is the error text; otherwise the record prepare_into filled
    // is returned.
    if (auto error = prepare_into(scl_text, kbm_text, prepared)) return std::unexpected(std::move(*error));
    return prepared;
}

} // namespace velto_tuning
