// Text and file helpers.
#include <pelorix.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

TEST(StrUpper, ChangesOnlyAsciiLowerCase)
{
	char text[] = "abz AZ 09-_{`} \xe9\xc3\xa9";
	str_upper(text);
	EXPECT_STREQ(text, "ABZ AZ 09-_{`} \xe9\xc3\xa9");
	str_upper(nullptr);
}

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
	EXPECT_EQ(std::string(text, sizeof(text)), std::string("1\0\0003\0", 5));
	EXPECT_EQ(parse_id_string(nullptr, ids.data(), 4), 0);
	char again[] = "2,3";
	EXPECT_EQ(parse_id_string(again, nullptr, 4), 2);
}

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

class FileHelpers : public testing::Test {
protected:
	void SetUp() override
	{
		char tmpl[] = "/tmp/pelorix-text-XXXXXX";
		ASSERT_NE(mkdtemp(tmpl), nullptr);
		dir_ = tmpl;
	}
	void TearDown() override { std::filesystem::remove_all(dir_); }

	std::string path(const char *name) const { return dir_ + "/" + name; }
	static std::string read(const std::string &p)
	{
		std::ifstream f(p, std::ios::binary);
		std::stringstream s;
		s << f.rdbuf();
		return s.str();
	}
	static void write(const std::string &p, const std::string &data)
	{
		std::ofstream(p, std::ios::binary) << data;
	}

	std::string dir_;
};

TEST_F(FileHelpers, SizeOfMissingEmptyAndFilledFiles)
{
	EXPECT_EQ(get_file_size(path("missing").c_str()), 0u);
	write(path("empty"), "");
	EXPECT_EQ(get_file_size(path("empty").c_str()), 0u);
	write(path("five"), "12345");
	EXPECT_EQ(get_file_size(path("five").c_str()), 5u);
	EXPECT_EQ(get_file_size(nullptr), 0u);
}

TEST_F(FileHelpers, ClearTruncatesOrCreates)
{
	write(path("f"), "content");
	EXPECT_EQ(file_content_clear(path("f").c_str()), 0);
	EXPECT_EQ(read(path("f")), "");
	EXPECT_EQ(file_content_clear(path("new").c_str()), 0);
	EXPECT_EQ(access(path("new").c_str(), F_OK), 0);
	EXPECT_EQ(file_content_clear(path("no/such/dir").c_str()), 1);
	EXPECT_EQ(file_content_clear(dir_.c_str()), 1);
}

TEST_F(FileHelpers, AddInfoAppendsLines)
{
	write(path("log"), "old\n");
	EXPECT_EQ(add_info_to_file(path("log").c_str(), "one"), 0);
	EXPECT_EQ(add_info_to_file(path("log").c_str(), ""), 0);
	EXPECT_EQ(add_info_to_file(path("log").c_str(), "two"), 0);
	EXPECT_EQ(read(path("log")), "old\none\n\ntwo\n");
}

TEST_F(FileHelpers, AddInfoCutsTheLineTo16383Characters)
{
	const struct {
		size_t len;
		std::string tail; // what follows the text's kept characters
		size_t kept;
	} cases[] = {
		{16382, "\n", 16382},
		{16383, "", 16383},
		{20000, "", 16383},
	};
	for (const auto &c : cases) {
		std::string p = path(("cut" + std::to_string(c.len)).c_str());
		std::string text(c.len, 'a');
		ASSERT_EQ(add_info_to_file(p.c_str(), text.c_str()), 0);
		EXPECT_EQ(read(p), std::string(c.kept, 'a') + c.tail) << c.len;
	}
}

TEST_F(FileHelpers, AddInfoFailures)
{
	std::string missing = path("no/such/file");
	testing::internal::CaptureStderr();
	EXPECT_EQ(add_info_to_file(missing.c_str(), "x"), 1);
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
		  "[ ERROR ][ add_info_to_file:254 ] Open " + missing + " error\n");
	EXPECT_EQ(add_info_to_file(path("f").c_str(), nullptr), 1);
	EXPECT_NE(access(path("f").c_str(), F_OK), 0);
	if (access("/dev/full", W_OK) == 0) {
		EXPECT_EQ(add_info_to_file("/dev/full", "x"), 2);
	}
}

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
