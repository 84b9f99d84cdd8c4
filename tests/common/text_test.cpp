// Text helpers and the configuration-store stubs.
#include "pelorix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The backquote and the brace sit directly beside a and z in ASCII, so they catch a range that is
// one too wide. Bytes above 127 must stay, and a null pointer is accepted.
TEST(StrUpper, ChangesOnlyAsciiLowerCase)
{
	char text[] = "abz AZ 09-_{`} \xe9\xc3\xa9";
	str_upper(text);
	EXPECT_STREQ(text, "ABZ AZ 09-_{`} \xe9\xc3\xa9");
	str_upper(nullptr);
}

// An id n from 1 to max is stored in slot n - 1, so "1,,3,9" with max 4 gives 1, 0, 3, 0. The
// count covers each non-empty item, including repeated, unreadable and out-of-range ones, and so
// gives 3 here.
struct IdCase {
	const char *text;
	int max;
	int count;
	std::vector<uint32_t> ids;
};

TEST(ParseIdString, CountsItemsAndStoresIdsInRange)
{
	const IdCase cases[] = {
		{"1,,3,9", 4, 3, {1, 0, 3, 0}},
		{"0,-2", 4, 2, {0, 0, 0, 0}},
		{"", 4, 0, {0, 0, 0, 0}},
		{",,,", 4, 0, {0, 0, 0, 0}},
		{",2,", 4, 1, {0, 2, 0, 0}},
		{" 2,+3,4x", 4, 3, {0, 2, 3, 4}},
		{"4,4,4", 4, 3, {0, 0, 0, 4}},
		{"abc,5", 4, 2, {0, 0, 0, 0}},
		{"99999999999999999999,1", 4, 2, {1, 0, 0, 0}},
		{"1,2", 0, 2, {0, 0, 0, 0}},
	};
	for (const auto &c : cases) {
		// Parsing cuts the text in place, so each case works on a writable copy and failure
		// messages use the original.
		std::string text = c.text;
		std::vector<uint32_t> ids(4, 0);
		EXPECT_EQ(parse_id_string(text.data(), ids.data(), c.max), c.count) << c.text;
		EXPECT_EQ(ids, c.ids) << c.text;
	}
}

TEST(ParseIdString, SplitsInPlace)
{
	char text[] = "1,,3";
	std::vector<uint32_t> ids(4, 0);
	parse_id_string(text, ids.data(), 4);
	// Both commas become NUL. The second is written with three octal digits so that the 3 after it
	// remains a character.
	EXPECT_EQ(std::string(text, sizeof(text)), std::string("1\0\0003\0", 5));
	EXPECT_EQ(parse_id_string(nullptr, ids.data(), 4), 0);
	char again[] = "2,3";
	// Without an id array the items are still counted.
	EXPECT_EQ(parse_id_string(again, nullptr, 4), 2);
}

// An item matches only between commas or the ends of the list: "3" is found at 3, not inside "23".
// An empty item matches an empty place, as at 2 in "a,,b".
TEST(GetDeletePos, FindsWholeItemsOnly)
{
	const struct {
		const char *list, *item;
		int pos; // -1: not found
	} cases[] = {
		{"12,3,23", "3", 3},
		{"12,3,23", "2", -1},
		{"12,3,23", "23", 5},
		{"12,3,23", "12", 0},
		{"a,ab,b", "b", 5},
		{"a,ab,b", "a", 0},
		{"a,ab,b", "ab", 2},
		{"abc", "ab", -1},
		{"abc", "abc", 0},
		{"x,y", "x,y", 0},
		{"a,,b", "", 2},
		{"", "", 0},
		{"a", "", -1},
		{"", "a", -1},
	};
	for (const auto &c : cases) {
		const char *at = get_delete_pos(c.list, c.item);
		int pos = at ? static_cast<int>(at - c.list) : -1;
		EXPECT_EQ(pos, c.pos) << '"' << c.list << "\" / \"" << c.item << '"';
	}
	EXPECT_EQ(get_delete_pos(nullptr, "a"), nullptr);
	EXPECT_EQ(get_delete_pos("a", nullptr), nullptr);
}

// The getter reports 1 and leaves the buffer alone, so callers must check the result before using
// the contents.
TEST(ConfigStore, AnswersNotThere)
{
	char buf[8] = "keep";
	EXPECT_EQ(envram_get_common("pelorix.redirection.url", buf, sizeof(buf)), 1);
	EXPECT_STREQ(buf, "keep");
	EXPECT_EQ(get_int_envram_value("pelorix.redirection.en"), 1);
	EXPECT_EQ(envram_set_common("k", "v"), 0);
	EXPECT_EQ(apmib_get_common(1, buf), -1);
	EXPECT_EQ(apmib_set_common(1, buf), -1);
}

} // namespace
