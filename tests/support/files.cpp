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

} // namespace sim
