// Captures what a call writes to standard output and standard error, at the
// descriptor level, so printf, puts, iostreams and child processes are all
// seen, byte for byte. Standard output is a file meanwhile, so stdio holds
// its text until the call ends: direct descriptor writes and children land
// first, as they would in the host with its output on a pipe.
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
