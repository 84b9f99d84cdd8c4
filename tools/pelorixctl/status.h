// Names of the status codes an operation returns, family by family: the
// header's PELORIX_* codes, the few that a family gives its own meaning,
// and why single operations give them.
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

// Why one operation gives code, as the header documents it: the
// operation's own rows first, then its family's name with that meaning.
StatusName op_status(const char *op, const char *family, int64_t code);

// What a result that is not a status means for an operation, or nullptr.
const char *result_meaning(const char *op);

} // namespace ctl
