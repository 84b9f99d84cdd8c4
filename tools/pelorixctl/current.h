// Record setters change only what they are told to: the record starts
// from what its getter reads, in this process, and the fields given are
// set on it. --replace sends the fields given and the rest 0, as the
// library takes a record.
#pragma once

#include <string>

#include "call.h"
#include "library.h"

namespace ctl {

enum class Completion {
	ready,      // the record holds what will be sent
	refused,    // a field is missing or breaks a rule: a bad command line
	unreadable, // the getter failed: the record's current values are unknown
	unchanged,  // every field given is what the getter read: nothing to write
};

// Starts each kept record of the call from its getter's values and sets the
// fields given on them; checks the rules the change brings into play.
Completion keep_fields(const Library &lib, Call &call, std::string &why);

// With --replace: every rule over the record as given.
std::string check_replaced(const Call &call);

} // namespace ctl
