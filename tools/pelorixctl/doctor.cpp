/*
 * Runs the four checks in turn, each appending to one shared list of findings, then prints that
 * list as JSON or a table and turns it into the exit status.
 */
#include "doctor.h"

#include "broker.h"
#include "output.h"

#include <cstdio>

namespace ctl {

namespace {

Value findings_value(const std::vector<Finding> &all, size_t mismatches)
{
	Value rows = Value::array();
	Value wrong = Value::array();
	for (const Finding &f : all) {
		Value row = Value::object();
		row.add("check", Value::of_text(f.check));
		row.add("subject", Value::of_text(f.subject));
		row.add("result", Value::of_text(f.result));
		rows.push(std::move(row));
		// A failed finding appears twice: as a row in checks and as one line in mismatches.
		if (!f.ok)
			wrong.push(Value::of_text(f.check + " " + f.subject + ": " + f.result));
	}
	Value v = Value::object();
	v.add("operation", Value::of_text("doctor"));
	v.add("result", Value::of_text(mismatches ? std::to_string(mismatches) + " mismatch(es)" : "ok"));
	v.add("checks", std::move(rows));
	v.add("mismatches", std::move(wrong));
	return v;
}

} // namespace

int doctor(const Options &o)
{
	std::vector<Finding> all;
	check_bus(broker_socket(), all);
	check_radios(all);
	check_netlink(all);
	check_files(all);
	// Any finding that is not ok makes the exit status 1, however many there are.
	size_t mismatches = 0;
	for (const Finding &f : all)
		mismatches += !f.ok;
	Value v = findings_value(all, mismatches);
	std::string text = o.json ? to_json(v, o.pretty) + "\n" : to_table(v);
	std::fputs(text.c_str(), stdout);
	return mismatches ? 1 : 0;
}

} // namespace ctl
