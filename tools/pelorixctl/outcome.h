// What happened when a call's result alone does not say: a deletion that
// matched nothing still returns ok, a device figure for a MAC the daemon
// does not list is a plain 0, and a failed status does not say that the
// daemon's object is missing from the bus. The library's traces and a
// read after the call tell.
#pragma once

#include <string>

#include "call.h"
#include "library.h"

namespace ctl {

// "" when the call did what it was asked, else what it matched none of.
std::string unmatched(const Library &lib, const Call &call, const Returned &r, const std::string &traces,
		      Verbosity v);

// "" or a warning before the call: a device name longer than the device
// record's field (or the saved table's) reads back cut.
std::string name_warning(const Call &call);

// The daemon object a failed lookup in traces names, "" when none did.
std::string missing_object(const std::string &traces);

} // namespace ctl
