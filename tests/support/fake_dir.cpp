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
	std::vector<std::string> lines;
	std::istringstream in(read_fake(name));
	for (std::string line; std::getline(in, line);)
		lines.push_back(line);
	return lines;
}

void write_fake(const std::string &name, const std::string &content)
{
	std::ofstream out(fake_path(name), std::ios::binary | std::ios::trunc);
	out << content;
	if (!out)
		throw std::runtime_error("cannot write " + fake_path(name));
}

void remove_fake(const std::string &name)
{
	std::remove(fake_path(name).c_str());
}

std::vector<uint8_t> from_hex(const std::string &hex)
{
	std::vector<uint8_t> out;
	for (size_t i = 0; i + 1 < hex.size(); i += 2)
		out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
	return out;
}

} // namespace sim
