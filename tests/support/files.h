// Files for checks on what a program wrote: whole-file reads, a private
// directory, a fixture root handed to the library.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sim {

// The file's bytes, or empty when it cannot be read.
std::string read_file(const std::string &path);
// Its lines, without the newlines.
std::vector<std::string> read_lines(const std::string &path);

// A private directory under /tmp, removed with everything in it.
class TempDir {
public:
	explicit TempDir(const char *prefix = "pelorix-test");
	~TempDir();
	TempDir(const TempDir &) = delete;
	TempDir &operator=(const TempDir &) = delete;
	const std::string &path() const { return path_; }

private:
	std::string path_;
};

// A root of the test's own that the library reads its fixed paths below
// (PELORIX_ROOT) while this lives; the previous setting comes back after.
class FixtureRoot {
public:
	FixtureRoot();
	~FixtureRoot();
	FixtureRoot(const FixtureRoot &) = delete;
	FixtureRoot &operator=(const FixtureRoot &) = delete;
	const std::string &path() const { return dir_.path(); }
	// Writes file ("/etc/...") below the root, with its folders.
	void put(const std::string &file, const std::string &content) const;

private:
	TempDir dir_{"pelorix-root"};
	std::optional<std::string> saved_;
};

} // namespace sim
