// Printing results: one JSON object per call for scripts, or a readable
// table for people.
#pragma once

#include <string>

#include "value.h"

namespace ctl {

// The member a text that is not UTF-8 gains beside it: NAME_hex, its bytes
// as lower-case hex digits.
constexpr const char *hex_suffix = "_hex";
// An enum field's twin in JSON, holding its code's name beside the number.
constexpr const char *name_suffix = "_name";

bool is_utf8(const std::string &s);
// Lower-case hex digits of every byte.
std::string hex_of(const std::string &s);
// A text as JSON carries it: each byte that is not UTF-8 becomes U+FFFD
// (the member's NAME_hex twin keeps the bytes).
std::string json_text(const std::string &s);

// One line (or indented when pretty), no trailing newline; integers keep
// all 64 bits.
std::string to_json(const Value &v, bool pretty = false);
// The call as "operation: result" and its outputs below, lines ending in "\n".
std::string to_table(const Value &v);

} // namespace ctl
