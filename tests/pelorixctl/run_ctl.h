// Runs pelorixctl as a child and collects what it printed.
#pragma once

#include <string>
#include <vector>

namespace ctltest {

struct Run {
	int exit_code = -1;
	std::string out;
	std::string err;
};

Run run_ctl(const std::vector<std::string> &args);

// Golden files: one JSON object a line, as --json prints them.
std::string golden(const std::string &name);

} // namespace ctltest
