// Unicode text rules for names given as UTF-8 text: stripping white space
// and lower-casing, as the kernel names of the RBF family are read.
//
// strip_white_space  O(n): removes the characters of the Unicode White_Space
//                    property from both ends.
// to_lower           O(n log r), r the size of the mapping table: the full
//                    Unicode lower-case mapping, with U+0130 becoming two
//                    characters and U+03A3 becoming the final sigma U+03C2
//                    at the end of a word (the Final_Sigma context), exactly
//                    as Python's str.lower() of the Unicode version the
//                    tables were generated from.
//
// Text that is not valid UTF-8 is not refused: each byte that does not
// belong to a well-formed sequence is kept unchanged and counts as neither
// white space nor a letter.
#pragma once

#include <string>
#include <string_view>

namespace ondrivo::detail {

std::string_view strip_white_space(std::string_view utf8) noexcept;
std::string to_lower(std::string_view utf8);

}  // namespace ondrivo::detail
