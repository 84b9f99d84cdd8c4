/*
 * Reads, writes and removes named files in the directory that PELORIX_FAKE_DIR gives. The variable
 * is looked up on each call, so without it they all throw.
 */
#include "support/fake_dir.h"
#include "support/files.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace sim {

std::string fake_dir()
{
	const char *dir = std::getenv("PELORIX_FAKE_DIR");
	// An empty value would turn names into paths below "/", so it counts as unset.
	if (!dir || !*dir)
		throw std::runtime_error("PELORIX_FAKE_DIR is not set (not inside pelorix-sandbox?)");
	return dir;
}

std::string fake_path(const std::string &name)
{
	return fake_dir() + "/" + name;
}

std::string read_fake(const std::string &name)
{
	return read_file(fake_path(name));
}

std::vector<std::string> read_fake_lines(const std::string &name)
{
	return read_lines(fake_path(name));
}

void write_fake(const std::string &name, const std::string &content)
{
	std::ofstream out(fake_path(name), std::ios::binary | std::ios::trunc);
	out << content;
	// A failed open also leaves the stream bad, so one check covers both.
	if (!out)
		throw std::runtime_error("cannot write " + fake_path(name));
}

void remove_fake(const std::string &name)
{
	std::remove(fake_path(name).c_str());
}

} // namespace sim
