// GB2312 <-> UTF-8 for SSIDs, and the heuristic telling the two apart.
#include "common/export_guard.h"
#include "pelorix.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

namespace {

constexpr uint16_t unknown_gb2312 = 0xA3BF; // full-width question mark
// A code the table lacks but that still has a well-known character.
constexpr uint16_t multiplication_gb2312 = 0xA1C1;
constexpr uint16_t multiplication_unicode = 0x00D7;

// GB2312's two-byte cells, row by row: the lead byte picks the row, the
// trail byte the cell in it.
constexpr uint8_t first_byte = 0xA1;
constexpr uint8_t last_lead = 0xF7;
constexpr uint8_t last_trail = 0xFE;
constexpr size_t cells_per_row = last_trail - first_byte + 1;
constexpr size_t cells = (last_lead - first_byte + 1) * cells_per_row;

bool is_lead(uint8_t c) { return c >= first_byte && c <= last_lead; }
bool is_trail(uint8_t c) { return c >= first_byte && c <= last_trail; }
bool is_continuation(uint8_t c) { return (c & 0xC0) == 0x80; }
bool is_utf8_triple(uint8_t a, uint8_t b, uint8_t c)
{
	return a >= 0xE0 && a <= 0xEF && is_continuation(b) && is_continuation(c);
}

size_t cell_of(uint16_t code)
{
	return (size_t(code >> 8) - first_byte) * cells_per_row + ((code & 0xFF) - first_byte);
}

// The code point of each cell, 0 where the table has none, filled in place
// from unicode_gb2_tbl in one pass on first use: flash holds the pairs only
// once, and untouched it costs no memory.
struct CellTable {
	std::array<uint16_t, cells> unicode{};
	CellTable()
	{
		for (const UnicodeGb2Pair &pair : unicode_gb2_tbl)
			unicode[cell_of(pair.gb2312)] = pair.unicode;
	}
};

const CellTable &cell_table()
{
	static const CellTable table;
	return table;
}

// Code point of a GB2312 code, 0 when the table lacks it.
uint16_t gb2312_to_unicode(uint16_t code)
{
	if (code == multiplication_gb2312)
		return multiplication_unicode;
	if (!is_lead(code >> 8) || !is_trail(code & 0xFF))
		return 0;
	return cell_table().unicode[cell_of(code)];
}

// GB2312 code of a code point, 0 when the table lacks it.
uint16_t unicode_to_gb2312(uint32_t cp)
{
	if (cp == multiplication_unicode)
		return multiplication_gb2312;
	auto row = std::ranges::lower_bound(unicode_gb2_tbl, cp, {}, &UnicodeGb2Pair::unicode);
	return row != std::end(unicode_gb2_tbl) && row->unicode == cp ? row->gb2312 : 0;
}

uint8_t *put_utf8(uint8_t *o, uint16_t cp)
{
	if (cp < 0x800) {
		*o++ = 0xC0 | cp >> 6;
	} else {
		*o++ = 0xE0 | cp >> 12;
		*o++ = 0x80 | ((cp >> 6) & 0x3F);
	}
	*o++ = 0x80 | (cp & 0x3F);
	return o;
}

uint8_t *put_gb2312(uint8_t *o, uint16_t code)
{
	*o++ = code >> 8;
	*o++ = code & 0xFF;
	return o;
}

int leading_ones(uint8_t c)
{
	int k = 0;
	while (k < 8 && (c & (0x80 >> k)))
		k++;
	return k;
}

} // namespace

int is_cn_encode(const char *text)
try {
	if (!text)
		return 0;
	// The high bytes are judged as a sequence of pairs and of triples;
	// count those that are not a GB2312 pair or a UTF-8 three-byte group.
	int n = 0, bad_pairs = 0, bad_triples = 0;
	uint8_t prev1 = 0, prev2 = 0;
	for (auto p = reinterpret_cast<const uint8_t *>(text); *p; p++) {
		uint8_t c = *p;
		if (!(c & 0x80))
			continue;
		if (n % 2 == 1 && !(is_lead(prev1) && is_trail(c)))
			bad_pairs++;
		if (n % 3 == 2 && !is_utf8_triple(prev2, prev1, c))
			bad_triples++;
		prev2 = prev1;
		prev1 = c;
		n++;
	}
	if (n == 0)
		return 0;
	int g = n % 2 ? -1 : bad_pairs;
	int u = n % 3 ? -1 : bad_triples;
	if (g == -1 || u == -1) {
		if (u == 0)
			return 2;
		if (g == 0)
			return 1;
	}
	return u < g ? 2 : u > g ? 1 : 0;
}
EXPORT_FAILS_WITH(0)

void gb2312_2_utf8(const char *in, int len, char *out)
try {
	if (!in || !out)
		return;
	auto src = reinterpret_cast<const uint8_t *>(in);
	auto o = reinterpret_cast<uint8_t *>(out);
	int i = 0;
	while (i < len) {
		if (i + 1 >= len || !is_lead(src[i]) || !is_trail(src[i + 1])) {
			*o++ = src[i++];
			continue;
		}
		uint16_t cp = gb2312_to_unicode(src[i] << 8 | src[i + 1]);
		if (!cp)
			return;
		o = put_utf8(o, cp);
		i += 2;
	}
}
EXPORT_FAILS_WITH()

void utf8_2_gb2312(const char *in, int len, char *out)
try {
	if (!in || !out)
		return;
	auto src = reinterpret_cast<const uint8_t *>(in);
	auto o = reinterpret_cast<uint8_t *>(out);
	int i = 0;
	while (i < len) {
		int k = leading_ones(src[i]);
		if (k == 0) {
			*o++ = src[i++];
			continue;
		}
		// A stray continuation byte, 0xFE/0xFF, or a character that the
		// end of the input cuts short ends the text.
		if (k == 1 || k > 6 || k > len - i)
			return;
		if (k == 2) {
			uint16_t code = 0;
			if (is_continuation(src[i + 1]))
				code = unicode_to_gb2312((src[i] & 0x1F) << 6 | (src[i + 1] & 0x3F));
			if (code) {
				o = put_gb2312(o, code);
			} else {
				*o++ = src[i];
				*o++ = src[i + 1];
			}
		} else if (k == 3) {
			uint32_t cp = (src[i] & 0x0F) << 12 | (src[i + 1] & 0x3F) << 6 | (src[i + 2] & 0x3F);
			uint16_t code = unicode_to_gb2312(cp);
			o = put_gb2312(o, code ? code : unknown_gb2312);
		} else {
			o = put_gb2312(o, unknown_gb2312);
		}
		i += k;
	}
}
EXPORT_FAILS_WITH()

void init_gb2312_sort_enty(void)
try {
	// Fills the cells now rather than at the first conversion.
	cell_table();
}
EXPORT_FAILS_WITH()
