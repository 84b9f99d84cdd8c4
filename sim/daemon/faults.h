// Faults the tests inject, per object and method: how the next answers
// differ from the state's.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

enum class FaultKind {
	Silent,    // no answer at all
	Delay,     // the answer after ms milliseconds
	Missing,   // fields left out
	WrongType, // STRING fields sent as INT32 and integers as STRING
	Extra,     // fields no record names, in front of the real ones
	LongText,  // texts padded with 'x' to length characters
	NonTable,  // a STRING element among the tables of a list
	Oversize,  // filler fields after the answer up to about size bytes
	Raw,       // the given bytes instead of the answer
	Status,    // the usual answer, then the given ubus status
	Absent,    // the object is not registered until the next reset or state
	Flood,     // the usual answer in data message after data message, about size bytes
	Unannounced, // the method left out of the object's signature, still served, until reset
};

struct Fault {
	std::string object;  // empty: every object
	std::string method;  // empty: every method
	FaultKind kind = FaultKind::Silent;
	std::set<std::string> fields; // empty: every field
	int ms = 0;
	int length = 300;
	int size = 256 * 1024;
	std::string bytes;
	int status = 0;
	int times = 0;       // 0: until cleared

	bool hits(const std::string &field) const { return fields.empty() || fields.count(field); }
};

// Parses a kind name ("silent", "delay", "missing", "type", "extra", "long",
// "nontable", "oversize", "raw", "status", "absent", "flood", "unannounced").
std::optional<FaultKind> fault_kind(const std::string &name);

class Faults {
public:
	void add(Fault f) { faults_.push_back(std::move(f)); }
	void clear() { faults_.clear(); }
	// The newest fault for this request, used up by one.
	std::optional<Fault> take(const std::string &object, const std::string &method);

private:
	std::vector<Fault> faults_;
};
