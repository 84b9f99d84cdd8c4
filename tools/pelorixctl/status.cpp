/*
 * Turns an operation's numeric result into words by first-match searches of three constant tables.
 * status_name looks a code up by family and falls back to the common rows. op_status keeps that
 * short name but replaces the explanation when the operation has a row for the code, while
 * result_meaning serves results that are not statuses. The strings returned are literals, so
 * callers may keep the pointers and must not free them.
 */
#include "status.h"

#include "pelorix.h"

#include <cstring>

namespace ctl {

namespace {

// One name can stand for different codes: "not_found" is PELORIX_FAIL for bandwidth but
// PELORIX_NOT_FOUND for devices, so a name alone does not identify a code.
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

// Both op and code must match, since like causes come back as different codes: a switch above 1 is
// PELORIX_RANGE from set_led_switch but PELORIX_REFUSED from set_wps_switch. A row holds no short
// name; that comes from status_rows.
struct OpStatusRow {
	const char *op;
	int64_t code;
	const char *meaning;
};

// Why an operation refuses, from its declaration's comment in pelorix.h.
constexpr OpStatusRow op_status_rows[] = {
	{"set_ssid_cfg", PELORIX_BAD_INDEX, "index is not 1..4"},
	{"set_ssid_cfg", PELORIX_RANGE,
	 "ssid empty or over 63 bytes, encrypt 2 share, a wpapsk key not 8..31 bytes, or a channel outside the band's set"},
	{"wifi_master_set", PELORIX_BAD_INDEX, "index is not 1..4"},
	{"set_ssid_guest_cfg", PELORIX_BAD_INDEX, "index is not 1..4"},
	{"get_wlan_cfg", PELORIX_BAD_INDEX, "index is not 1..4"},
	{"get_ssid_cfg", PELORIX_BAD_INDEX, "index is not 1..4"},
	{"set_wifi_radio_switch", PELORIX_RANGE, "the switch is above 1"},
	{"set_wps_switch", PELORIX_REFUSED, "the switch is above 1"},
	{"set_telnetenable_switch", PELORIX_REFUSED, "the switch is above 1"},
	{"set_sambaenable_switch", PELORIX_REFUSED, "the switch is above 1"},
	{"set_led_switch", PELORIX_RANGE, "the switch is above 1"},
	{"set_ftp_switch", PELORIX_RANGE, "FTP cannot be switched on this router"},
	{"set_ftp_user", PELORIX_REFUSED, "the account name is the forbidden one"},
	{"set_telnet_user", PELORIX_REFUSED, "the account name is the forbidden one"},
	{"set_name", PELORIX_REFUSED, "the name is empty"},
	{"set_dns", PELORIX_FAIL, "an address is 0.0.0.0 (nothing sent), or the daemon request failed"},
	{"set_dev_access_control", PELORIX_FAIL, "the MAC's first four bytes are zero, or the daemon request failed"},
	{"set_dev_access_control_x", PELORIX_FAIL, "the MAC's first four bytes are zero, or the daemon request failed"},
	{"set_dev_internetaccessright", PELORIX_NOT_FOUND, "the MAC is not in the daemon's device list"},
	{"set_dev_name", PELORIX_NOT_FOUND, "the device was not saved: run get_devs_cfg first in the same chain"},
	{"get_dev_cfg", PELORIX_NOT_FOUND, "the MAC is not in the daemon's device list"},
	{"sync_time", PELORIX_FAIL, "the clock was not set: no privilege, or a time out of reach"},
	{"update_rom_version", PELORIX_FAIL, "the daemon request failed"},
	{"set_http_test_url", PELORIX_FAIL, "the download failed (no wget, no answer, or an empty file)"},
	{"get_ftp_user", PELORIX_FAIL, "the FTP account cannot be read on this router"},
	{"get_ftp_password", PELORIX_FAIL, "the FTP account cannot be read on this router"},
};

// The text gives the unit or the coding of a result that is to be read as a value, such as 0 for
// no limit.
struct ResultRow {
	const char *op;
	const char *meaning;
};

constexpr ResultRow result_rows[] = {
	{"do_wl_scan", "bytes of scan result the driver returned; negative or the driver's status byte on failure"},
	{"get_dev_us_bw", "kbit/s"},
	{"get_dev_ds_bw", "kbit/s"},
	{"get_dev_us_max_bw", "kbit/s, 0 = no limit"},
	{"get_dev_ds_max_bw", "kbit/s, 0 = no limit"},
	{"get_cpu_use", "percent"},
	{"get_mem_use", "percent"},
	{"get_duration_time", "seconds since boot"},
	{"get_wan_receive_bytes", "KiB"},
	{"get_flows_up_rate", "KiB"},
	{"get_flows_down_rate", "KiB"},
	{"get_lan_port_flow", "KiB"},
	{"get_lan_port_up_flow", "KiB"},
	{"get_lan_port_down_flow", "KiB"},
	{"channel_checking", "0 valid, -1 invalid, 1 not checked"},
};

} // namespace

StatusName op_status(const char *op, const char *family, int64_t code)
{
	// Looked up first because an operation's row supplies only the meaning. get_ssid_cfg with
	// PELORIX_BAD_INDEX keeps the name "bad_index" and gets "index is not 1..4" in place of the
	// common explanation.
	StatusName n = status_name(family, code);
	for (const OpStatusRow &r : op_status_rows)
		if (r.code == code && std::strcmp(r.op, op) == 0)
			return {n.name, r.meaning};
	return n;
}

// op must not be null, as strcmp reads it. An operation without a row gives nullptr, so the caller
// has to test the result before printing it.
const char *result_meaning(const char *op)
{
	for (const ResultRow &r : result_rows)
		if (std::strcmp(r.op, op) == 0)
			return r.meaning;
	return nullptr;
}

StatusName status_name(const char *family, int64_t code)
{
	// A row without a family matches whatever family is passed, null included. The null test ahead
	// of strcmp lets a caller without a family skip the family rows and reach the common ones.
	for (const StatusRow &r : status_rows)
		if (r.code == code && (!r.family || (family && std::strcmp(r.family, family) == 0)))
			return r.name;
	return {"unknown", "a status this tool has no name for (a daemon request's own)"};
}

} // namespace ctl
