// Argument texts to values and values to texts: integers of a given width,
// MAC addresses and IPv4 addresses. Parsers return an empty string on
// success, else the rule the text breaks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ctl {

// A refusal in the one form the tool uses: "FIELD: RULE, got VALUE".
std::string refusal(const std::string &name, const std::string &rule, const std::string &got);

// The name closest to a mistyped word, "" when none is close; and the
// " (did you mean 'NAME'?)" a message appends.
std::string closest(const std::string &word, const std::vector<std::string> &names);
std::string did_you_mean(const std::string &word, const std::vector<std::string> &names);

// The rules the parsers below check, in the words refusals print.
std::string int_rule(size_t size, bool is_signed);
extern const char mac_rule[];
extern const char ipv4_rule[];

// Decimal (a leading zero is not octal) or 0x hexadecimal; must fit size
// bytes (1, 2, 4, 8) with the given signedness. The result is the value's
// bit pattern.
std::string parse_int(const std::string &text, size_t size, bool is_signed, uint64_t &out);

// Six pairs of hex digits, all separated by ':' or all by '-', or 12 digits
// with no separator.
std::string parse_mac(const std::string &text, unsigned char out[6]);

// Dotted quad into 4 bytes in network order.
std::string parse_ipv4(const std::string &text, uint32_t &out);

// Length of the well-formed UTF-8 character at s[i], 0 for a stray byte.
size_t utf8_length(const std::string &s, size_t i);
// Its code point; s[i] must start a well-formed character.
uint32_t utf8_code_point(const std::string &s, size_t i, size_t length);

// Pairs of hex digits into bytes; false for an odd count or another character.
bool from_hex_text(const std::string &hex, std::string &out);

std::string mac_text(const unsigned char mac[6]);
// "001a2b3c4d5e" as "00:1a:2b:3c:4d:5e"; any other text as it is.
std::string mac_text_with_colons(const std::string &text);
std::string ipv4_text(uint32_t network_order);

} // namespace ctl
