// Talks to the simulated daemon directly over ubus, the way the library's
// bridge does, and flattens each reply into path/type/value rows
// ("dralod.laninfo[2].idx" INT32 "5") so tests can look at exact bytes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/sim.h"

struct Reply {
	int status = -1;
	std::vector<sim::Field> rows;   // name holds the path
	size_t bytes = 0;               // payload size of all data messages

	std::optional<sim::Field> at(const std::string &path) const;
};

// fields are sent as given: type "STRING" or "INT32".
Reply invoke(const std::string &object, const std::string &method,
	     const std::vector<sim::Field> &fields = {}, int timeout_ms = 5000);

// ubus_lookup_id's status for the name.
int lookup(const std::string &object);
