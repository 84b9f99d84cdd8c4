/*
 * Holds the table that ties each object and method to an action on the state, and the lookups over
 * it. contract_objects, contract_methods and contract_args tell what there is to announce, while
 * rows_for tells what a request has to do. All per-device objects share the rows of device_object:
 * device_index_of recognizes their names and rows_for swaps in the shared one. The lookups scan
 * the table and compare text, and the pointers they return lead into static data, so callers free
 * nothing.
 */
#include "contract.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

const char device_object[] = "dralod.laninfo.%d";

namespace {

// The radio reply names its channel "currentchannel"; a write sends both
// "channel" and "curchannel" with the same value.
const Rename radio_set[] = {
	{"channel", "currentchannel"},
	{"curchannel", "currentchannel"},
	{nullptr, nullptr},
};

// "ssidindex" only says which network the write is for: the object does.
const Rename ap_set[] = {
	{"ssidindex", nullptr},
	{nullptr, nullptr},
};

const char mf[] = "dralod.vorna.mf";

constexpr enum blobmsg_type text = BLOBMSG_TYPE_STRING;
constexpr enum blobmsg_type number = BLOBMSG_TYPE_INT32;

const blobmsg_policy pppoe_args[] = {{"pppoename", text}, {"pppoepwd", text}};
const blobmsg_policy device_args[] = {
	{"internetaccess", number}, {"usbandwidth", number}, {"dsbandwidth", number},
};
const blobmsg_policy switch_args[] = {{"wifiswitch", text}, {"wpsswitch", text}};
const blobmsg_policy radio_args[] = {
	{"channel", number}, {"curchannel", number}, {"enable", text}, {"bandwidth", number},
	{"load", text},      {"mode", text},         {"txpower", text},
};
const blobmsg_policy ap_args[] = {
	{"ssidindex", number}, {"enable", text}, {"ssid", text}, {"key", text}, {"auth", text},
};
const blobmsg_policy blacklist_add_args[] = {{"mac", text}, {"name", text}};
const blobmsg_policy blacklist_delete_args[] = {{"idx", number}, {"mac", text}, {"name", text}};
const blobmsg_policy led_args[] = {{"status", text}};
const blobmsg_policy samba_args[] = {{"enable", number}, {"username", text}, {"password", text}};
const blobmsg_policy wancfg_args[] = {{"dns1", text}, {"dns2", text}};
const blobmsg_policy protocol_switch_args[] = {{"telnetenable", number}};
const blobmsg_policy account_args[] = {
	{"ftp_user", text}, {"ftp_password", text}, {"telnet_user", text}, {"telnet_password", text},
};
const blobmsg_policy devcfg_args[] = {{"mac", text}};
const blobmsg_policy upgrade_args[] = {{"downurl", text}, {"isreboot", text}};

} // namespace

// rows must be the array itself, not a pointer to it, or the division no longer gives the number
// of entries. For pppoe_args it gives 2.
#define ARGS(rows) Args{rows, int(sizeof rows / sizeof rows[0])}
#define NO_ARGS Args{nullptr, 0}
#define ROW(obj, method, action, state, part, renames, ...) \
	{obj, method, Action::action, state, part, renames, __VA_ARGS__}

// Row order matters: rows_for keeps it, contract_args stops at the first match, and the object and
// method lists follow first appearance. That is why the second set_wancfg row can carry NO_ARGS:
// its fields are announced by the row before it.
const ContractRow contract[] = {
	ROW("dralod.devinfo", "get", read_table, "dralod.devinfo", nullptr, nullptr, NO_ARGS),
	ROW("dralod.waninfo", "get", read_table, "dralod.waninfo", nullptr, nullptr, NO_ARGS),
	ROW("dralod.waninfo", "set", merge, "dralod.waninfo", nullptr, nullptr, ARGS(pppoe_args)),
	ROW("dralod.laninfo", "list", read_list, "dralod.laninfo", nullptr, nullptr, NO_ARGS),
	ROW(device_object, "set", merge_device, "dralod.laninfo", nullptr, nullptr, ARGS(device_args)),
	ROW("dralod.wifi", "get", read_table, "dralod.wifi", nullptr, nullptr, NO_ARGS),
	ROW("dralod.wifi", "set", merge, "dralod.wifi", nullptr, nullptr, ARGS(switch_args)),
	ROW("dralod.wifi.1", "get", read_table, "dralod.wifi.1", nullptr, nullptr, NO_ARGS),
	ROW("dralod.wifi.1", "set", merge, "dralod.wifi.1", nullptr, radio_set, ARGS(radio_args)),
	ROW("dralod.wifi.2", "get", read_table, "dralod.wifi.2", nullptr, nullptr, NO_ARGS),
	ROW("dralod.wifi.2", "set", merge, "dralod.wifi.2", nullptr, radio_set, ARGS(radio_args)),
	ROW("dralod.wifi.1.ap.1", "get", read_table, "dralod.wifi.1.ap.1", nullptr, nullptr, NO_ARGS),
	ROW("dralod.wifi.1.ap.1", "set", merge, "dralod.wifi.1.ap.1", nullptr, ap_set, ARGS(ap_args)),
	ROW("dralod.wifi.1.ap.4", "get", read_table, "dralod.wifi.1.ap.4", nullptr, nullptr, NO_ARGS),
	ROW("dralod.wifi.1.ap.4", "set", merge, "dralod.wifi.1.ap.4", nullptr, ap_set, ARGS(ap_args)),
	ROW("dralod.wifi.2.ap.1", "get", read_table, "dralod.wifi.2.ap.1", nullptr, nullptr, NO_ARGS),
	ROW("dralod.wifi.2.ap.1", "set", merge, "dralod.wifi.2.ap.1", nullptr, ap_set, ARGS(ap_args)),
	ROW("dralod.wifi.2.ap.4", "get", read_table, "dralod.wifi.2.ap.4", nullptr, nullptr, NO_ARGS),
	ROW("dralod.wifi.2.ap.4", "set", merge, "dralod.wifi.2.ap.4", nullptr, ap_set, ARGS(ap_args)),
	ROW("dralod.wifi.blacklist", "list", read_list, "dralod.wifi.blacklist", nullptr, nullptr, NO_ARGS),
	ROW("dralod.wifi.blacklist", "add", add_to_list, "dralod.wifi.blacklist", nullptr, nullptr, ARGS(blacklist_add_args)),
	ROW("dralod.wifi.blacklist", "delete", delete_from_list, "dralod.wifi.blacklist", nullptr, nullptr, ARGS(blacklist_delete_args)),
	ROW("dralod.ledswitch", "get", read_table, "dralod.ledswitch", nullptr, nullptr, NO_ARGS),
	ROW("dralod.ledswitch", "set", merge, "dralod.ledswitch", nullptr, nullptr, ARGS(led_args)),
	ROW("dralod.usb.samba", "get", read_table, "dralod.usb.samba", nullptr, nullptr, NO_ARGS),
	ROW("dralod.usb.samba", "set", merge, "dralod.usb.samba", nullptr, nullptr, ARGS(samba_args)),
	ROW(mf, "wancfg", read_table, mf, "wancfg", nullptr, NO_ARGS),
	// The WAN status reports the DNS servers too, so a write shows in both.
	ROW(mf, "set_wancfg", merge, mf, "wancfg", nullptr, ARGS(wancfg_args)),
	ROW(mf, "set_wancfg", merge, "dralod.waninfo", nullptr, nullptr, NO_ARGS),
	ROW(mf, "protocol_switch", read_table, mf, "protocol_switch", nullptr, NO_ARGS),
	ROW(mf, "set_protocol_switch", merge, mf, "protocol_switch", nullptr, ARGS(protocol_switch_args)),
	ROW(mf, "protocol_account", read_table, mf, "protocol_account", nullptr, NO_ARGS),
	ROW(mf, "set_protocol_account", merge, mf, "protocol_account", nullptr, ARGS(account_args)),
	ROW(mf, "devcfg", read_device_type, mf, "devcfg", nullptr, ARGS(devcfg_args)),
	ROW(mf, "upgrade", merge, mf, "upgrade", nullptr, ARGS(upgrade_args)),
	ROW("dralod.neighbourinfo", "get", read_list, "dralod.neighbourinfo", nullptr, nullptr, NO_ARGS),
};

#undef ROW
#undef ARGS
#undef NO_ARGS

// Computed here because the header declares the array without a bound, so sizeof does not work on
// it elsewhere.
const unsigned contract_rows = sizeof contract / sizeof contract[0];

// The three read actions build an answer from the state; the others change it. A new action that
// answers with data has to be added here as well.
bool is_reply(Action a)
{
	return a == Action::read_table || a == Action::read_list || a == Action::read_device_type;
}

// Accepts the fixed prefix followed by one whole decimal number: "dralod.laninfo.12" gives 12,
// while "dralod.laninfo" and the pattern "dralod.laninfo.%d" give false. idx is written only on
// success.
bool device_index_of(const char *object, int &idx)
{
	static const char prefix[] = "dralod.laninfo.";
	if (std::strncmp(object, prefix, sizeof prefix - 1) != 0)
		return false;
	const char *digits = object + sizeof prefix - 1;
	char *end;
	// strtol reports overflow through errno and does not clear it on success, so a value left by
	// an earlier call would make a good name fail.
	errno = 0;
	long v = std::strtol(digits, &end, 10);
	// The tests refuse, in turn, a name with no number, text after the number as in "3x", overflow
	// of long, and values such as 3000000000 that fit a 64-bit long but not the int result.
	if (end == digits || *end || errno || v < INT32_MIN || v > INT32_MAX)
		return false;
	idx = static_cast<int>(v);
	return true;
}

// "dralod.laninfo.7" with "set" is looked up as device_object and finds the merge_device row; the
// index itself is not returned, so a caller that needs it must call device_index_of. set_wancfg
// finds two rows, and an unknown object or method gives an empty vector.
std::vector<const ContractRow *> rows_for(const char *object, const char *method)
{
	int idx;
	const char *name = device_index_of(object, idx) ? device_object : object;
	std::vector<const ContractRow *> rows;
	for (const ContractRow &r : contract)
		if (!std::strcmp(r.object, name) && !std::strcmp(r.method, method))
			rows.push_back(&r);
	return rows;
}

// Unlike rows_for, this compares the object name as given, so per-device objects must be asked for
// as device_object. A null, zero-count result also stands for a known method without arguments and
// does not prove that the method is missing.
Args contract_args(const char *object, const char *method)
{
	for (const ContractRow &r : contract)
		if (!std::strcmp(r.object, object) && !std::strcmp(r.method, method))
			return r.args;
	return {nullptr, 0};
}

std::vector<const char *> contract_objects()
{
	std::vector<const char *> out;
	for (const ContractRow &r : contract) {
		bool seen = false;
		// The text is compared rather than the pointers, since equal string literals need not
		// share an address. device_object is listed once, as the pattern, and has to be expanded
		// per device by the caller.
		for (const char *o : out)
			seen = seen || !std::strcmp(o, r.object);
		if (!seen)
			out.push_back(r.object);
	}
	return out;
}

// Takes a name exactly as the table spells it. For "dralod.wifi.blacklist" the result is list,
// add, delete; a method spread over several rows, like set_wancfg, appears once.
std::vector<const char *> contract_methods(const char *object)
{
	std::vector<const char *> out;
	for (const ContractRow &r : contract) {
		if (std::strcmp(r.object, object))
			continue;
		bool seen = false;
		for (const char *m : out)
			seen = seen || !std::strcmp(m, r.method);
		if (!seen)
			out.push_back(r.method);
	}
	return out;
}
