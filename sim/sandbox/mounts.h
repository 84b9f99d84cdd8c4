// Private, empty /run, /var and /tmp, so the ubus socket and the runtime
// files of a sandboxed run never meet the machine's own. Directories the run
// needs that live below them (a checkout or build folder under /tmp) are
// bound back at the same path.
#pragma once

#include <string>
#include <vector>

// Empty on success, else what failed.
std::string make_private_runtime(const std::vector<std::string> &keep);
