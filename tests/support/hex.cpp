/*
 * Converts between bytes and hex text. from_hex skips whitespace, so text that to_hex has split
 * into groups and lines reads back as the same bytes.
 */
#include "support/hex.h"

#include <cctype>
#include <stdexcept>

namespace sim {

namespace {

int digit_value(char ch)
{
	// The ctype functions are undefined for negative values, which a plain char can hold.
	unsigned char c = static_cast<unsigned char>(ch);
	if (std::isdigit(c))
		return c - '0';
	if (std::isxdigit(c))
		return std::tolower(c) - 'a' + 10;
	throw std::invalid_argument(std::string("not a hex digit: ") + ch);
}

} // namespace

std::vector<uint8_t> from_hex(const std::string &hex)
{
	std::vector<uint8_t> out;
	int high = -1;
	for (char ch : hex) {
		if (std::isspace(static_cast<unsigned char>(ch)))
			continue;
		int v = digit_value(ch);
		if (high < 0) {
			high = v;
		} else {
			// For "4f", high is 4 and v is 15, giving 79.
			out.push_back(uint8_t(high << 4 | v));
			high = -1;
		}
	}
	return out;
}

std::string to_hex(const void *data, size_t len, size_t group, size_t line)
{
	static const char digits[] = "0123456789abcdef";
	auto *p = static_cast<const uint8_t *>(data);
	std::string out;
	for (size_t i = 0; i < len; i++) {
		if (i && line && i % line == 0)
			out += '\n';
		else if (i && group && i % group == 0)
			out += ' ';
		out += digits[p[i] >> 4];
		out += digits[p[i] & 15];
	}
	return out;
}

} // namespace sim
