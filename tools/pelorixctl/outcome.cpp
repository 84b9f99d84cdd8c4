#include "outcome.h"

#include "pelorix.h"
#include "text.h"

#include <algorithm>
#include <cstring>
#include <iterator>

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

// The operations that save a device name, and what keeps it.
constexpr const char *name_savers[] = {"set_dev_name", "add_dev_in_list", "updata_dev_info"};
constexpr size_t record_name = sizeof(DevCfgRecord::name);
constexpr size_t saved_name = sizeof(SavedDevice::name) - 1;

} // namespace

std::string name_warning(const Call &call)
{
	const Op &op = *call.op;
	if (std::none_of(std::begin(name_savers), std::end(name_savers),
			 [&](const char *n) { return std::strcmp(op.name, n) == 0; }))
		return "";
	for (size_t i = 0; i < op.params.size(); i++) {
		if (op.params[i].kind != ParamKind::Text || std::strcmp(op.params[i].name, "name") != 0)
			continue;
		size_t n = std::strlen(reinterpret_cast<const char *>(call.slots[i].bytes.data()));
		if (n > saved_name)
			return "the name is " + std::to_string(n) + " bytes: the library keeps " + std::to_string(saved_name) +
			       ", and get_dev_cfg and get_devs_cfg show " + std::to_string(record_name) + " at most";
		if (n > record_name)
			return "the name is " + std::to_string(n) + " bytes: get_dev_cfg and get_devs_cfg show " +
			       std::to_string(record_name) + " at most, ending before a character that would not fit "
							   "(get_dev_name shows it whole)";
	}
	return "";
}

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
