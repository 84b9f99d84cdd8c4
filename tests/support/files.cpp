#include "support/files.h"

#include <fstream>
#include <sstream>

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
	for (std::string line; std::getline(in, line);)
		lines.push_back(line);
	return lines;
}

} // namespace sim
