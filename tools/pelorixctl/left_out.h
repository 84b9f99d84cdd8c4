// The library's exports the tool offers no operation for, each with why.
#pragma once

#include <string>
#include <vector>

namespace ctl {

struct LeftOut {
	const char *name;
	const char *reason;
};

const std::vector<LeftOut> &left_out();
// The row of an export left out on purpose, or nullptr.
const LeftOut *find_left_out(const std::string &name);

} // namespace ctl
