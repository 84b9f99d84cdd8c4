// The folder the fakes record into and read their scripts from:
// $PELORIX_FAKE_DIR, set by the sandbox.
#pragma once

#include <string>

namespace fake {

// The folder, or null while it is unset or empty (nothing is faked then).
const char *dir();

// name inside the folder; only while dir() is set.
std::string path(const std::string &name);

// The whole of file name into out; false (out untouched) when it cannot be
// opened.
bool read(const std::string &name, std::string &out);

// Appends line to file name with a single write, so lines stay whole
// between processes.
void append(const std::string &name, const std::string &line);

} // namespace fake
