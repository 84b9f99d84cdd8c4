/*
 * Converts between argument texts and values, with parsers that hand back the broken rule instead
 * of throwing. parse_int and int_rule use the same limit helpers, so the range checked is the
 * range printed. Beside them are helpers that word refusals, suggest a near name for a mistyped
 * one, and measure and decode UTF-8 characters. No state is kept between calls.
 */
#include "text.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <limits>

namespace ctl {

namespace {

// Gives -1 for anything but a hex digit, so callers test both halves before combining them into a
// byte.
int hex_digit(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	c = char(std::tolower(static_cast<unsigned char>(c)));
	return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// 64 bits is answered apart because the formula would overflow int64_t there. For 8 bits it gives
// (1 << 7) - 1 = 127.
int64_t signed_max(unsigned bits)
{
	return bits == 64 ? std::numeric_limits<int64_t>::max() : (int64_t(1) << (bits - 1)) - 1;
}

uint64_t unsigned_max(unsigned bits)
{
	return bits == 64 ? std::numeric_limits<uint64_t>::max() : (uint64_t(1) << bits) - 1;
}

std::string range_text(unsigned bits, bool is_signed)
{
	if (!is_signed)
		return "0.." + std::to_string(unsigned_max(bits));
	return std::to_string(-signed_max(bits) - 1) + ".." + std::to_string(signed_max(bits));
}

// 16 after "0x" (past a sign), else 10: a leading zero is not octal, so
// channel "08" is eight.
int number_base(const std::string &text)
{
	size_t at = text[0] == '-' || text[0] == '+' ? 1 : 0;
	return text.compare(at, 2, "0x") == 0 || text.compare(at, 2, "0X") == 0 ? 16 : 10;
}

} // namespace

const char mac_rule[] = "a MAC address (aa:bb:cc:dd:ee:ff, aa-bb-cc-dd-ee-ff or 12 hex digits)";
const char ipv4_rule[] = "an IPv4 address (a.b.c.d)";

std::string int_rule(size_t size, bool is_signed)
{
	return "an integer " + range_text(unsigned(size * 8), is_signed);
}

std::string refusal(const std::string &name, const std::string &rule, const std::string &got)
{
	return name + ": " + rule + ", got " + (got.empty() ? "\"\"" : got);
}

std::string closest(const std::string &word, const std::vector<std::string> &names)
{
	// Levenshtein distance; a name within a third of the word's length
	// (at least 2) is close enough to suggest.
	std::string best;
	// One more than the largest distance accepted: a 12-letter word allows 4, so the search starts
	// at 5. The strict comparison below keeps the first of equally near names.
	size_t best_distance = std::max<size_t>(2, word.size() / 3) + 1;
	for (const std::string &name : names) {
		std::vector<size_t> row(name.size() + 1);
		for (size_t j = 0; j <= name.size(); j++)
			row[j] = j;
		for (size_t i = 1; i <= word.size(); i++) {
			// A single row is updated in place, so diagonal saves the previous row's value at j -
			// 1, which row[j - 1] no longer holds.
			size_t diagonal = row[0];
			row[0] = i;
			for (size_t j = 1; j <= name.size(); j++) {
				size_t up = row[j];
				row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (word[i - 1] != name[j - 1])});
				diagonal = up;
			}
		}
		if (row[name.size()] < best_distance) {
			best_distance = row[name.size()];
			best = name;
		}
	}
	return best;
}

std::string did_you_mean(const std::string &word, const std::vector<std::string> &names)
{
	std::string c = closest(word, names);
	return c.empty() ? "" : " (did you mean '" + c + "'?)";
}

std::string parse_int(const std::string &text, size_t size, bool is_signed, uint64_t &out)
{
	unsigned bits = unsigned(size * 8);
	const std::string not_number = int_rule(size, is_signed);
	const std::string &out_of_range = not_number;
	// strtoll and strtoull skip leading white space, so it has to be refused beforehand.
	if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])))
		return not_number;
	const char *s = text.c_str();
	char *end = nullptr;
	int base = number_base(text);
	errno = 0;
	if (is_signed) {
		long long v = std::strtoll(s, &end, base);
		// end marks the first character not converted. A text without digits, such as "+" or "0x",
		// also leaves it short of the terminator.
		if (*end)
			return not_number;
		if (errno == ERANGE || v > signed_max(bits) || v < -signed_max(bits) - 1)
			return out_of_range;
		// A negative value is sign-extended to 64 bits whatever the size: -1 for a 1-byte field
		// comes out with all 64 bits set.
		out = uint64_t(v);
		return "";
	}
	// strtoull accepts a minus sign and wraps, so -1 would become the largest 64-bit value and
	// pass the check for an 8-byte field.
	if (s[0] == '-')
		return out_of_range;
	unsigned long long v = std::strtoull(s, &end, base);
	if (*end)
		return not_number;
	if (errno == ERANGE || v > unsigned_max(bits))
		return out_of_range;
	out = v;
	return "";
}

std::string parse_mac(const std::string &text, unsigned char out[6])
{
	const std::string bad = mac_rule;
	char sep = 0;
	if (text.size() == 17)
		sep = text[2];
	else if (text.size() != 12)
		return bad;
	if (sep && sep != ':' && sep != '-')
		return bad;
	size_t at = 0;
	for (int i = 0; i < 6; i++) {
		// Later separators must equal the first, so mixing ':' and '-' is refused. A failure
		// midway leaves the earlier bytes of out already written.
		if (i > 0 && sep && text[at++] != sep)
			return bad;
		int hi = hex_digit(text[at]), lo = hex_digit(text[at + 1]);
		if (hi < 0 || lo < 0)
			return bad;
		out[i] = static_cast<unsigned char>(hi << 4 | lo);
		at += 2;
	}
	return "";
}

std::string parse_ipv4(const std::string &text, uint32_t &out)
{
	in_addr a{};
	if (::inet_pton(AF_INET, text.c_str(), &a) != 1)
		return ipv4_rule;
	out = a.s_addr;
	return "";
}

size_t utf8_length(const std::string &s, size_t i)
{
	unsigned char c = s[i];
	size_t n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
	if (n == 0 || i + n > s.size())
		return 0;
	for (size_t k = 1; k < n; k++)
		if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
			return 0;
	uint32_t cp = utf8_code_point(s, i, n);
	// An overlong form spells a small code point in too many bytes: E0 80 80 decodes to 0, below
	// the 0x800 where three bytes begin.
	bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
	bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
	return overlong || surrogate || cp > 0x10FFFF ? 0 : n;
}

uint32_t utf8_code_point(const std::string &s, size_t i, size_t length)
{
	unsigned char c = s[i];
	// The mask keeps the lead byte's payload bits, 0x0F for length 3. E2 82 AC gives 0x2, then
	// 0x82, then 0x20AC.
	uint32_t cp = length == 1 ? c : c & (0xFF >> (length + 1));
	for (size_t k = 1; k < length; k++)
		cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
	return cp;
}

std::string mac_text(const unsigned char mac[6])
{
	char s[18];
	std::snprintf(s, sizeof s, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3],
		      mac[4], mac[5]);
	return s;
}

std::string ipv4_text(uint32_t network_order)
{
	in_addr a{};
	a.s_addr = network_order;
	char s[INET_ADDRSTRLEN];
	return ::inet_ntop(AF_INET, &a, s, sizeof s) ? s : "";
}

bool from_hex_text(const std::string &hex, std::string &out)
{
	if (hex.size() % 2)
		return false;
	std::string bytes;
	for (size_t i = 0; i < hex.size(); i += 2) {
		int hi = hex_digit(hex[i]), lo = hex_digit(hex[i + 1]);
		if (hi < 0 || lo < 0)
			return false;
		bytes += char(hi * 16 + lo);
	}
	// Assigned only once the whole text has passed, so out keeps its old content on failure.
	out = bytes;
	return true;
}

std::string mac_text_with_colons(const std::string &text)
{
	unsigned char mac[6];
	// The length test is needed because parse_mac also accepts the 17-character forms, which are
	// to be returned unchanged.
	if (text.size() != 12 || !parse_mac(text, mac).empty())
		return text;
	return mac_text(mac);
}

} // namespace ctl
