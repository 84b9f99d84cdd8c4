// One call: arguments parsed into slots by the operation's table, the
// result and the outputs decoded into a Value.
#pragma once

#include <string>
#include <vector>

#include "op.h"
#include "value.h"

namespace ctl {

struct Call {
	const Op *op = nullptr;
	std::vector<Slot> slots;

	Call() = default;
	Call(Call &&) = default;
	Call &operator=(Call &&) = default;
	~Call(); // frees what the library allocated for the caller
};

// Fills call from the argument texts: "" or why they are refused.
std::string prepare(const Op &op, const std::vector<std::string> &args, Call &call);

// What a one-argument parameter takes, in a refusal's words.
std::string param_rule(const Param &p);

// A status result as its declaration types it: -1 stays -1.
inline int64_t status_code(const Returned &r) { return r.is_signed ? r.s : int64_t(r.u); }

// Whether the result reports a failure.
bool failed(const Call &call, const Returned &r);

// {"operation": name, <result>: ..., <output>: ...}; outputs only when the
// operation did not fail.
Value decode(const Call &call, const Returned &r, const DecodeOptions &o);

} // namespace ctl
