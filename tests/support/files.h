// Whole-file reads for checks on what a program wrote.
#pragma once

#include <string>
#include <vector>

namespace sim {

// The file's bytes, or empty when it cannot be read.
std::string read_file(const std::string &path);
// Its lines, without the newlines.
std::vector<std::string> read_lines(const std::string &path);

} // namespace sim
