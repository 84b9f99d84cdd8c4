// Files of the fake kernel side: the records the fakes write and the scripts
// they read, kept in $PELORIX_FAKE_DIR (set by pelorix-sandbox).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// The directory; throws std::runtime_error outside the sandbox.
std::string fake_dir();
std::string fake_path(const std::string &name);

// Whole file, or empty when it does not exist.
std::string read_fake(const std::string &name);
std::vector<std::string> read_fake_lines(const std::string &name);

void write_fake(const std::string &name, const std::string &content);
void remove_fake(const std::string &name);

} // namespace sim
