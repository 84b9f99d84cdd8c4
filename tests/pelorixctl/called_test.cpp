// Every operation of the catalog is called by at least one test of the
// library's code (a unit test on its archive, a sandbox or guest test on
// the shared library): an export whose behaviour no test asks for would
// pass every other check. "Called" is read from the sources of those tests
// (their list comes from the build): the export's name as a word, whether
// called, held in a table of cases or looked up by name.
#include "op.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string read_all(const std::string &path)
{
	std::ifstream in(path);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

bool is_word_char(char c)
{
	return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool mentions(const std::string &text, const std::string &name)
{
	for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
		bool starts = at == 0 || !is_word_char(text[at - 1]);
		bool ends = at + name.size() == text.size() || !is_word_char(text[at + name.size()]);
		if (starts && ends)
			return true;
	}
	return false;
}

TEST(Catalog, EveryOperationIsCalledByATestOfTheLibrary)
{
	std::ifstream list(LIBRARY_CALLERS);
	ASSERT_TRUE(list) << LIBRARY_CALLERS;
	std::string sources;
	int files = 0;
	for (std::string path; std::getline(list, path);)
		if (!path.empty()) {
			sources += read_all(path) + "\n";
			files++;
		}
	ASSERT_GT(files, 0);
	std::vector<std::string> uncalled;
	for (const ctl::Op &op : ctl::catalog())
		if (!mentions(sources, op.name))
			uncalled.push_back(op.name);
	EXPECT_EQ(uncalled, std::vector<std::string>{})
		<< "no test of the library calls these operations: add a test of what each does";
}

} // namespace
