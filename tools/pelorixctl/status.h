// Names of the status codes an operation returns, family by family: the
// header's PELORIX_* codes and the few that a family gives its own meaning.
#pragma once

#include <cstdint>

namespace ctl {

struct StatusName {
	const char *name;    // short, for scripts: "bad_index"
	const char *meaning; // for people
};

// The name of code in family; "unknown" for a code no table row names.
// Operations with a signed result report a failure as -1.
StatusName status_name(const char *family, int64_t code);

} // namespace ctl
