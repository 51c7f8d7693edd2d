#pragma once
// Small UTF-8 helpers: the Unicode White_Space property, validation and lossy decoding.

#include <cstddef>
#include <string>
#include <string_view>

namespace velto_tuning::utf8 {

// The Unicode White_Space property (U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000). U+001C..U+001F are not white space.
bool is_white_space(char32_t code_point) noexcept;

// Decodes one well-formed UTF-8 sequence at text[pos]. Returns its length, or 0 when the bytes there do
// not start a valid sequence (then code_point is left unchanged).
std::size_t decode(std::string_view text, std::size_t pos, char32_t& code_point) noexcept;

// Length of the white space at the start of text (0 if none).
std::size_t leading_white_space(std::string_view text) noexcept;
// text without Unicode white space at either end.
std::string_view trim(std::string_view text) noexcept;

// Offset of the first byte that is not part of well-formed UTF-8, or npos when the whole text is valid.
std::size_t first_invalid(std::string_view text) noexcept;

// Valid UTF-8 with every ill-formed sequence (each maximal subpart) replaced by U+FFFD.
std::string decode_lossy(std::string_view bytes);

} // namespace velto_tuning::utf8
