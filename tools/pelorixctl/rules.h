// Rules across a record's fields, checked before the setter is called:
// those the library refuses with a bare status, and those it would let
// through to a network nobody can join. One row each; help prints the
// same rows.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "op.h"

namespace ctl {

// "" or the refusal, "FIELD: RULE, got VALUE". With every_rule false only
// the rules that a field in given brings into play are checked.
std::string check_rules(const Op &op, const RecordType &type, const unsigned char *record,
			const std::set<std::string> &given, bool every_rule);

// The rules no field given brings into play, on a kept record's values:
// a field the daemon left out reads as empty or 0, and a read that timed
// out comes back zeroed with status 0. "" or the first rule broken.
std::string check_kept(const Op &op, const RecordType &type, const unsigned char *record,
		       const std::set<std::string> &given);

// Whether the setter writes the field of the record it is given; the
// others are only read (a network's channel and power, say, on a guest
// network through set_ssid_cfg).
bool writes_field(const Op &op, const std::string &field, const unsigned char *record);
// The fields a setter never writes, for help.
std::vector<std::string> read_only_fields(const Op &op, const RecordType &type);

// Values given in the form a read prints them, rewritten as a write takes
// them where exactly one write value reads so: the power in dBm as the
// level that reads as it on the network's band. "" or the refusal.
std::string write_forms(const RecordType &type, std::vector<std::pair<std::string, std::string>> &fields);

// Whether a field as it will be written reads as it was read: the same
// bytes, or the power level that reads as the dBm read.
bool reads_as(const RecordType &type, const Field &f, const unsigned char *written, const unsigned char *read);

// Help's lines for an operation's rules, "FIELD: RULE" each.
std::vector<std::string> rule_lines(const Op &op);

} // namespace ctl
