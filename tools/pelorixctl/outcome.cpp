#include "outcome.h"

#include "pelorix.h"
#include "text.h"

#include <cstring>

namespace ctl {

namespace {

// The library's words for a deletion that found no entry, and for an
// object the broker does not know (the line before names it).
constexpr const char *no_entry_trace = "not in black list\n";
constexpr const char *lookup_trace = "\nget ubus id error\n";

// The device figures that read 0 for a MAC the daemon does not list.
constexpr const char *device_figures[] = {"get_dev_us_bw", "get_dev_ds_bw", "get_dev_us_max_bw",
					  "get_dev_ds_max_bw", "get_dev_speed"};

bool is_device_figure(const Op &op)
{
	for (const char *name : device_figures)
		if (std::strcmp(op.name, name) == 0)
			return true;
	return false;
}

// Whether get_dev_cfg knows the device, asked the way the figure was.
bool device_listed(const Library &lib, const std::string &mac, Verbosity v)
{
	const Op *getter = find_op("get_dev_cfg");
	void *fn = lib.symbol("get_dev_cfg");
	Call read;
	if (!getter || !fn || !prepare(*getter, {mac}, read).empty())
		return true;
	TraceCapture traces(v);
	return status_code(getter->invoke(fn, read.slots)) != PELORIX_NOT_FOUND;
}

} // namespace

std::string unmatched(const Library &lib, const Call &call, const Returned &r, const std::string &traces,
		      Verbosity v)
{
	const Op &op = *call.op;
	if (std::strcmp(op.name, "del_dev_black_list") == 0 && traces.find(no_entry_trace) != std::string::npos)
		return "no blacklist entry matched " + std::string(reinterpret_cast<const char *>(call.slots[0].bytes.data())) +
		       "; nothing deleted";
	if (!is_device_figure(op) || r.u != 0)
		return "";
	std::string mac = mac_text(call.slots[0].bytes.data());
	if (device_listed(lib, mac, v))
		return "";
	return "no device " + mac + " in the daemon's device list; the 0 means nothing";
}

std::string missing_object(const std::string &traces)
{
	size_t at = traces.find(lookup_trace);
	if (at == std::string::npos)
		return "";
	size_t from = at ? traces.rfind('\n', at - 1) : std::string::npos;
	from = from == std::string::npos ? 0 : from + 1;
	return traces.substr(from, at - from);
}

} // namespace ctl
