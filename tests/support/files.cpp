/*
 * Reads files whole or by line, and provides temporary directories and a temporary PELORIX_ROOT.
 * The variable belongs to the whole process, so nested FixtureRoots must end in reverse order.
 */
#include "support/files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace sim {

std::string read_file(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream text;
	text << in.rdbuf();
	return text.str();
}

std::vector<std::string> read_lines(const std::string &path)
{
	std::vector<std::string> lines;
	std::istringstream in(read_file(path));
	// A last line without a newline still counts: "a\nb" and "a\nb\n" both give two.
	for (std::string line; std::getline(in, line);)
		lines.push_back(line);
	return lines;
}

TempDir::TempDir(const char *prefix)
{
	std::string templ = std::string("/tmp/") + prefix + ".XXXXXX";
	// mkdtemp replaces the X's in place, so it needs the writable buffer.
	if (!::mkdtemp(templ.data()))
		throw std::runtime_error("mkdtemp failed for " + templ);
	path_ = templ;
}

TempDir::~TempDir()
{
	// With an error code, remove_all reports failures without throwing out of the destructor.
	std::error_code ec;
	std::filesystem::remove_all(path_, ec);
}

FixtureRoot::FixtureRoot()
{
	if (const char *root = std::getenv("PELORIX_ROOT"))
		saved_ = root;
	::setenv("PELORIX_ROOT", path().c_str(), 1);
}

FixtureRoot::~FixtureRoot()
{
	if (saved_)
		::setenv("PELORIX_ROOT", saved_->c_str(), 1);
	else
		::unsetenv("PELORIX_ROOT");
}

void FixtureRoot::put(const std::string &file, const std::string &content) const
{
	// Joined as text, because the path operator "/" would drop the root before an absolute name.
	std::filesystem::path p = path() + file;
	std::filesystem::create_directories(p.parent_path());
	std::ofstream out(p, std::ios::binary);
	out << content;
	if (!out)
		throw std::runtime_error("cannot write " + p.string());
}

} // namespace sim
