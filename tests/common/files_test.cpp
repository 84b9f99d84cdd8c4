// File helpers: size, truncation, appending a line.
#include "pelorix.h"

#include "support/files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>

namespace {

class FileHelpers : public testing::Test {
protected:
	std::string path(const char *name) const { return dir_.path() + "/" + name; }
	static void write(const std::string &p, const std::string &data)
	{
		// The temporary stream closes at the end of the statement, so the data is in the file
		// before the helper under test opens it.
		std::ofstream(p, std::ios::binary) << data;
	}

	sim::TempDir dir_{"pelorix-files"};
};

TEST_F(FileHelpers, SizeOfMissingEmptyAndFilledFiles)
{
	// A size of 0 does not tell a missing file, an empty one and a null path apart.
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
	EXPECT_EQ(sim::read_file(path("f")), "");
	EXPECT_EQ(file_content_clear(path("new").c_str()), 0);
	EXPECT_EQ(access(path("new").c_str(), F_OK), 0);
	// Clearing creates a missing file but no missing directory, and a directory itself cannot be
	// cleared.
	EXPECT_EQ(file_content_clear(path("no/such/dir").c_str()), 1);
	EXPECT_EQ(file_content_clear(dir_.path().c_str()), 1);
}

TEST_F(FileHelpers, AddInfoAppendsLines)
{
	write(path("log"), "old\n");
	EXPECT_EQ(add_info_to_file(path("log").c_str(), "one"), 0);
	// An empty text still adds its newline, hence the blank line below.
	EXPECT_EQ(add_info_to_file(path("log").c_str(), ""), 0);
	EXPECT_EQ(add_info_to_file(path("log").c_str(), "two"), 0);
	EXPECT_EQ(sim::read_file(path("log")), "old\none\n\ntwo\n");
}

TEST_F(FileHelpers, AddInfoCutsTheLineTo16383Characters)
{
	// The limit counts the newline: 16382 characters and a newline make 16383 and fit, 16383
	// characters lose the newline, and 20000 lose it along with their last 3617 characters.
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
		EXPECT_EQ(sim::read_file(p), std::string(c.kept, 'a') + c.tail) << c.len;
	}
}

TEST_F(FileHelpers, AddInfoFailures)
{
	std::string missing = path("no/such/file");
	testing::internal::CaptureStderr();
	EXPECT_EQ(add_info_to_file(missing.c_str(), "x"), 1);
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
		  "[ ERROR ][ add_info_to_file:254 ] Open " + missing + " error\n");
	// A null text is refused before the file is opened, so f must not appear.
	EXPECT_EQ(add_info_to_file(path("f").c_str(), nullptr), 1);
	EXPECT_NE(access(path("f").c_str(), F_OK), 0);
	// This device opens normally but fails writes for lack of space, which separates result 2 from
	// the failed open's 1.
	if (access("/dev/full", W_OK) == 0) {
		EXPECT_EQ(add_info_to_file("/dev/full", "x"), 2);
	}
}

} // namespace
