// Firmware and kernel files are read through fixed_path(), so a desk run or
// a test can point PELORIX_ROOT at a fixture tree. Unset on a router: the
// paths are used as they stand.
#pragma once

#include <string>

std::string fixed_path(const char *path);
