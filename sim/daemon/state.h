// The daemon's configuration: one JSON document, seeded from the fixture,
// whose top-level members are named after the daemon objects (a table for
// a record object, an array for a list object; "dralod.vorna.mf" holds one
// member per method family).
#pragma once

#include <string>
#include <vector>

#include "json.h"

class State {
public:
	// Reads the fixture and makes it the current state.
	std::string load(const std::string &path);
	void reset();
	// Replaces the whole state; the old one stays on a parse error.
	std::string replace(const std::string &text);
	std::string dump() const;

	cJSON *root() const { return current_.get(); }
	// root[object] or root[object][part]; null when missing.
	cJSON *find(const char *object, const char *part = nullptr) const;
	// The "idx" of every entry of the attached-device list, in list order.
	std::vector<int> device_indexes() const;

private:
	Json fixture_;
	Json current_;
};
