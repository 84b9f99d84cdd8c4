#include "pelorix.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Runs a converter twice, into buffers filled with 0x00 and with 0xFF: what
// it wrote is where both agree. Fails if it wrote past the worst case it
// promises for the input.
template <typename Convert>
Bytes run(Convert convert, const Bytes &in, size_t worst_case)
{
	// The 16 spare bytes give a small overrun somewhere to land, so it is counted and reported
	// below instead of damaging the heap.
	std::vector<uint8_t> zeros(worst_case + 16, 0x00), ones(worst_case + 16, 0xFF);
	for (auto *out : {&zeros, &ones})
		convert(reinterpret_cast<const char *>(in.data()), int(in.size()),
			reinterpret_cast<char *>(out->data()));
	// An untouched byte is 0x00 in one buffer and 0xFF in the other, so the first difference is
	// the end of the output. A NUL written after the text would agree in both and count as output,
	// so the expected bytes also say that none is added.
	size_t n = std::mismatch(zeros.begin(), zeros.end(), ones.begin()).first - zeros.begin();
	EXPECT_LE(n, worst_case) << "wrote past the worst case";
	return Bytes(zeros.begin(), zeros.begin() + n);
}

// A pair grows to at most three bytes and a lone byte stays one, hence half as much again, rounded
// up: 2 bytes allow 3, and 3 bytes allow 5.
Bytes to_utf8(const Bytes &in) { return run(gb2312_2_utf8, in, (in.size() * 3 + 1) / 2); }
Bytes to_gb2312(const Bytes &in) { return run(utf8_2_gb2312, in, in.size()); }

std::set<uint16_t> listed_codes()
{
	// Both ends of a range are included. The gaps matter as much: 0xA1C1 is left out here although
	// both converters handle it, as their multiplication sign cases show.
	const std::pair<uint16_t, uint16_t> symbols[] = {
		{0xA1A1, 0xA1A6}, {0xA1A8, 0xA1A8}, {0xA1AA, 0xA1BF}, {0xA1C2, 0xA1E0},
		{0xA1E4, 0xA1E5}, {0xA1E7, 0xA1E7}, {0xA1E9, 0xA1EA}, {0xA1FA, 0xA1FE},
		{0xA2D9, 0xA2E2}, {0xA2F1, 0xA2FC}, {0xA3A1, 0xA3FE}, {0xA6A1, 0xA6A9},
		{0xA8A1, 0xA8A2}, {0xA8A4, 0xA8AA}, {0xA8AC, 0xA8AE}, {0xA8B0, 0xA8B0},
		{0xA8B2, 0xA8B2}, {0xA8B4, 0xA8B4}, {0xA8B9, 0xA8BA},
	};
	std::set<uint16_t> codes;
	for (auto [first, last] : symbols)
		for (unsigned c = first; c <= last; c++)
			codes.insert(c);
	for (unsigned row = 0xB0; row <= 0xF7; row++) {
		// Row 0xD7 is five cells short, 89 instead of 94, so the 72 rows give 72 * 94 - 5 = 6763
		// codes.
		unsigned last_cell = row == 0xD7 ? 0xF9 : 0xFE;
		for (unsigned cell = 0xA1; cell <= last_cell; cell++)
			codes.insert(row << 8 | cell);
	}
	return codes;
}

TEST(Gb2312Table, HoldsTheSampleRows)
{
	const UnicodeGb2Pair samples[] = {
		{0x00B7, 0xA1A4}, {0x00E0, 0xA8A4}, {0x3000, 0xA1A1}, {0x554A, 0xB0A1},
		{0xFFE5, 0xA3A4}, {0x2014, 0xA1AA},
	};
	for (auto s : samples) {
		auto row = std::find_if(std::begin(unicode_gb2_tbl), std::end(unicode_gb2_tbl),
			[&](const UnicodeGb2Pair &p) { return p.unicode == s.unicode; });
		// Must be an ASSERT: the next line dereferences row, which may not happen at the end of
		// the table.
		ASSERT_NE(row, std::end(unicode_gb2_tbl)) << std::hex << s.unicode;
		EXPECT_EQ(row->gb2312, s.gb2312) << std::hex << s.unicode;
	}
	// 212 symbols and 6763 codes from the rows 0xB0 to 0xF7 make 6975, at four bytes a row without
	// padding.
	EXPECT_EQ(sizeof unicode_gb2_tbl, 6975u * 4);
}

TEST(Gb2312Table, HasExactlyTheListedCodesSortedByCodePoint)
{
	std::set<uint16_t> codes;
	for (size_t i = 0; i < GB2312_TABLE_ROWS; i++) {
		codes.insert(unicode_gb2_tbl[i].gb2312);
		if (i) {
			// Strictly less, so a code point listed twice fails as well as one out of order.
			EXPECT_LT(unicode_gb2_tbl[i - 1].unicode, unicode_gb2_tbl[i].unicode) << i;
		}
	}
	// The set hides a GB2312 code listed twice. EveryCodeFindsItsCodePoint would notice it: the
	// two rows have different code points and the lookup can return only one.
	EXPECT_EQ(codes, listed_codes());
}

// The GB2312 to Unicode direction looks up an order sorted at run time:
// every code must find its own row.
TEST(Gb2312Table, EveryCodeFindsItsCodePoint)
{
	for (auto p : unicode_gb2_tbl) {
		Bytes gb = {uint8_t(p.gb2312 >> 8), uint8_t(p.gb2312 & 0xFF)};
		Bytes utf8 = to_utf8(gb);
		// Undoes the UTF-8 by hand, so the check does not lean on the other converter: C2 B7 gives
		// 0x02 << 6 | 0x37 = 0xB7.
		uint32_t cp = utf8.size() == 2 ? (utf8[0] & 0x1F) << 6 | (utf8[1] & 0x3F)
			: (utf8[0] & 0x0F) << 12 | (utf8[1] & 0x3F) << 6 | (utf8[2] & 0x3F);
		ASSERT_EQ(cp, p.unicode) << std::hex << p.gb2312;
	}
}

// Every pair against the C library's own code page 936 converter: glibc
// names it CP936, musl only GBK (the same code page).
TEST(Gb2312Table, AgreesWithTheLibcConverter)
{
	iconv_t cd = iconv_open("UTF-16LE", "CP936");
	if (cd == (iconv_t)-1)
		cd = iconv_open("UTF-16LE", "GBK");
	if (cd == (iconv_t)-1)
		GTEST_SKIP() << "no CP936/GBK converter here";
	for (auto p : unicode_gb2_tbl) {
		char in[2] = {char(p.gb2312 >> 8), char(p.gb2312 & 0xFF)};
		// iconv stores the UTF-16LE bytes straight into cp, so the comparison needs a
		// little-endian host. Two bytes of room suffice because the table's code points are 16
		// bits wide.
		uint16_t cp = 0;
		char *src = in, *dst = reinterpret_cast<char *>(&cp);
		size_t left = 2, room = 2;
		ASSERT_NE(iconv(cd, &src, &left, &dst, &room), (size_t)-1) << std::hex << p.gb2312;
		EXPECT_EQ(cp, p.unicode) << std::hex << p.gb2312;
	}
	iconv_close(cd);
}

struct ClassifyCase {
	const char *what;
	std::string text;
	int expected;
};

TEST(IsCnEncode, ClassifiesByTheHighBytes)
{
	// 1 stands for GB2312, 2 for UTF-8 and 0 for neither or undecided. Six high bytes can be three
	// pairs or two triples: B0 A1 B0 is no UTF-8 triple, so that text is 1, while E5 A1 A1 twice
	// fits both readings and is 0. The literal is split before "c" because the hex escape would
	// otherwise take the c as another digit.
	const ClassifyCase cases[] = {
		{"empty", "", 0},
		{"ascii", "Home-WiFi_5G", 0},
		{"two GB2312 hanzi", "\xB0\xA1\xB0\xA2", 1},
		{"GB2312 among ascii", "ab\xB0\xA1" "c\xB0\xA2", 1},
		{"two UTF-8 hanzi", "\xE5\x95\x8A\xE9\x98\xBF", 2},
		{"three UTF-8 hanzi, n odd", "\xE5\x95\x8A\xE9\x98\xBF\xE5\x95\x8A", 2},
		{"three GB2312 hanzi, both counts valid", "\xB0\xA1\xB0\xA2\xB0\xA3", 1},
		{"valid as pairs and as triples", "\xE5\xA1\xA1\xE5\xA1\xA1", 0},
		{"n odd, two bad triples", "\xE5\x95\x8A\xA1\xA1\xA1\xA1\xA1\xA1", 1},
		{"five stray bytes", "\x80\x80\x80\x80\x80", 0},
	};
	for (const auto &c : cases)
		EXPECT_EQ(is_cn_encode(c.text.c_str()), c.expected) << c.what;
	EXPECT_EQ(is_cn_encode(nullptr), 0);
}

struct ConvertCase {
	const char *what;
	Bytes in;
	Bytes out;
};

TEST(Gb2312ToUtf8, Converts)
{
	// A lead byte without a fitting second byte is copied alone and conversion goes on, but a
	// well-formed pair outside the table ends it: after the kana neither the next hanzi nor the q
	// comes out.
	const ConvertCase cases[] = {
		{"hanzi", {0xB0, 0xA1}, {0xE5, 0x95, 0x8A}},
		{"middle dot", {0xA1, 0xA4}, {0xC2, 0xB7}},
		{"two-byte code point", {0xA8, 0xA4}, {0xC3, 0xA0}},
		{"multiplication sign outside the table", {0xA1, 0xC1}, {0xC3, 0x97}},
		{"em dash of code page 936", {0xA1, 0xAA}, {0xE2, 0x80, 0x94}},
		{"ascii around", {'a', 0xB0, 0xA1, 'b'}, {'a', 0xE5, 0x95, 0x8A, 'b'}},
		{"lead then ascii", {0xB0, 'A', 'z'}, {0xB0, 'A', 'z'}},
		{"lead at the end", {'x', 0xB0}, {'x', 0xB0}},
		{"kana stops", {0xB0, 0xA1, 0xA4, 0xA2, 0xB0, 0xA1, 'q'}, {0xE5, 0x95, 0x8A}},
		{"cyrillic stops at once", {0xA7, 0xA1, 'q'}, {}},
	};
	for (const auto &c : cases)
		EXPECT_EQ(to_utf8(c.in), c.out) << c.what;
}

TEST(Utf8ToGb2312, Converts)
{
	// Characters of three or four bytes that have no row become A3 BF, the full-width question
	// mark, and conversion goes on; one of two bytes is copied as it is. A stray or cut-short
	// sequence ends the output, keeping what came before.
	const ConvertCase cases[] = {
		{"hanzi", {0xE5, 0x95, 0x8A}, {0xB0, 0xA1}},
		{"multiplication sign", {0xC3, 0x97}, {0xA1, 0xC1}},
		{"middle dot", {0xC2, 0xB7}, {0xA1, 0xA4}},
		{"two-byte character of the table", {0xC3, 0xA0}, {0xA8, 0xA4}},
		{"two-byte character outside the table", {0xC3, 0xA4}, {0xC3, 0xA4}},
		{"ascii around", {'a', 0xE5, 0x95, 0x8A, 'b'}, {'a', 0xB0, 0xA1, 'b'}},
		{"stray continuation byte ends", {'a', 0x80, 'b'}, {'a'}},
		{"0xFE ends", {'a', 0xFE, 'b'}, {'a'}},
		{"kana outside the table", {0xE3, 0x81, 0x82, 'a'}, {0xA3, 0xBF, 'a'}},
		{"four-byte character", {0xF0, 0x9F, 0x98, 0x80, 'a'}, {0xA3, 0xBF, 'a'}},
		{"three-byte lead cut short", {'a', 0xE5, 0x95}, {'a'}},
		{"two-byte lead at the end", {'a', 0xC3}, {'a'}},
		{"four-byte lead cut short", {'a', 0xF0, 0x9F, 0x98}, {'a'}},
	};
	for (const auto &c : cases)
		EXPECT_EQ(to_gb2312(c.in), c.out) << c.what;
}

TEST(Gb2312Conversion, EveryRowSurvivesTheRoundTrip)
{
	for (auto p : unicode_gb2_tbl) {
		Bytes gb = {uint8_t(p.gb2312 >> 8), uint8_t(p.gb2312 & 0xFF)};
		Bytes utf8 = to_utf8(gb);
		ASSERT_EQ(to_gb2312(utf8), gb) << std::hex << p.gb2312;
	}
}

// What the C library's code page 936 converter reads bytes as: UTF-16
// code units, or none when they are no GB2312 text.
std::u16string read_as_cp936(const Bytes &in)
{
	iconv_t cd = iconv_open("UTF-16LE", "CP936");
	if (cd == (iconv_t)-1)
		cd = iconv_open("UTF-16LE", "GBK");
	if (cd == (iconv_t)-1)
		return u"no converter";
	std::vector<char> src(in.begin(), in.end());
	char16_t out[8] = {};
	char *from = src.data(), *to = reinterpret_cast<char *>(out);
	size_t left = src.size(), room = sizeof(out);
	bool read = iconv(cd, &from, &left, &to, &room) != (size_t)-1;
	iconv_close(cd);
	return read ? std::u16string(out, (sizeof(out) - room) / 2) : std::u16string();
}

// Every two-byte character of the table gets its GB2312 code, not its UTF-8
// bytes copied: those bytes, read as GB2312, are another character or none,
// so a copy would corrupt the text (C3 A8, "e" with grave accent, would
// read back as a hanzi).
TEST(Utf8ToGb2312, TwoByteCharactersOfTheTableAreConverted)
{
	int two_byte = 0;
	for (auto p : unicode_gb2_tbl) {
		if (p.unicode < 0x80 || p.unicode >= 0x800)
			continue;
		two_byte++;
		SCOPED_TRACE(testing::Message() << std::hex << p.unicode);
		Bytes utf8 = {uint8_t(0xC0 | p.unicode >> 6), uint8_t(0x80 | (p.unicode & 0x3F))};
		Bytes gb = {uint8_t(p.gb2312 >> 8), uint8_t(p.gb2312 & 0xFF)};
		EXPECT_EQ(to_gb2312(utf8), gb);
		EXPECT_EQ(read_as_cp936(to_gb2312(utf8)), std::u16string(1, char16_t(p.unicode)));
		EXPECT_NE(read_as_cp936(utf8), std::u16string(1, char16_t(p.unicode)))
			<< "a copy would read back as the character";
	}
	EXPECT_GT(two_byte, 0);
}

// Sorting ahead of the first conversion, once or again, changes no result.
TEST(Gb2312Conversion, SortingAheadChangesNothing)
{
	init_gb2312_sort_enty();
	init_gb2312_sort_enty();
	EXPECT_EQ(to_utf8({0xB0, 0xA1, 0xA8, 0xA4}), (Bytes{0xE5, 0x95, 0x8A, 0xC3, 0xA0}));
	EXPECT_EQ(to_gb2312({0xE5, 0x95, 0x8A}), (Bytes{0xB0, 0xA1}));
}

// The bytes after len would complete a character: they must not be read.
TEST(Gb2312Conversion, StopsAtTheGivenLength)
{
	const uint8_t gb[] = {'x', 0xB0, 0xA1};
	uint8_t out[8] = {};
	gb2312_2_utf8(reinterpret_cast<const char *>(gb), 2, reinterpret_cast<char *>(out));
	// Length 2 ends at the lead byte, which is copied alone. Reading on would have given E5 95 8A
	// after the x.
	EXPECT_EQ(Bytes(out, out + 3), (Bytes{'x', 0xB0, 0}));

	const uint8_t utf8[] = {'x', 0xE5, 0x95, 0x8A};
	uint8_t back[8] = {};
	utf8_2_gb2312(reinterpret_cast<const char *>(utf8), 3, reinterpret_cast<char *>(back));
	// Here the cut-short character is dropped, not copied, so only the x is written.
	EXPECT_EQ(Bytes(back, back + 3), (Bytes{'x', 0, 0}));
}

} // namespace
