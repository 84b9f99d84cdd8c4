// Rules across a record's fields, checked before the setter is called:
// those the library refuses with a bare status, and those it would let
// through to a network nobody can join. One row each; help prints the
// same rows.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "op.h"

namespace ctl {

// "" or the refusal, "FIELD: RULE, got VALUE". With every_rule false only
// the rules that a field in given brings into play are checked.
std::string check_rules(const Op &op, const RecordType &type, const unsigned char *record,
			const std::set<std::string> &given, bool every_rule);

// Help's lines for an operation's rules, "FIELD: RULE" each.
std::vector<std::string> rule_lines(const Op &op);

} // namespace ctl
