// Captures what a call writes to standard output and standard error, at the
// descriptor level, so printf, puts, iostreams and child processes are all
// seen, byte for byte.
#pragma once

#include <functional>
#include <string>

namespace sim {

struct Output {
	std::string out;
	std::string err;
};

Output capture(const std::function<void()> &call);

} // namespace sim
