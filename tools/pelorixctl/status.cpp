#include "status.h"

#include "pelorix.h"

#include <cstring>

namespace ctl {

namespace {

struct StatusRow {
	const char *family; // nullptr: every family without a row of its own
	int64_t code;
	StatusName name;
};

// A family's rows come before the common ones, so they win.
constexpr StatusRow status_rows[] = {
	{"bandwidth", PELORIX_FAIL, {"not_found", "null or unlisted MAC, or the device has no index"}},
	{"bandwidth", PELORIX_RANGE, {"out_of_range", "limit above the maximum, full-load mode, or state not 0/1"}},
	{"bandwidth", PELORIX_NOT_FOUND, {"nothing_sent", "no device had a limit to suspend or restore"}},
	{"devices", PELORIX_NOT_FOUND, {"not_found", "unknown device, or not seen by get_devs_cfg in this process"}},
	{nullptr, PELORIX_OK, {"ok", "success"}},
	{nullptr, PELORIX_FAIL, {"failed", "null argument, request not run, or system failure"}},
	{nullptr, PELORIX_RANGE, {"out_of_range", "value out of range, or not supported"}},
	{nullptr, PELORIX_BAD_INDEX, {"bad_index", "invalid SSID/WAN index or missing record"}},
	{nullptr, PELORIX_NOT_FOUND, {"not_found", "null argument or unknown device"}},
	{nullptr, PELORIX_REFUSED, {"refused", "empty name, forbidden account, or bad switch"}},
	{nullptr, PELORIX_SYS_ERROR, {"system_error", "a system facility failed"}},
	{nullptr, -1, {"failed", "the operation failed"}},
};

} // namespace

StatusName status_name(const char *family, int64_t code)
{
	for (const StatusRow &r : status_rows)
		if (r.code == code && (!r.family || (family && std::strcmp(r.family, family) == 0)))
			return r.name;
	return {"unknown", "a status this tool has no name for (a daemon request's own)"};
}

} // namespace ctl
