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

} // namespace

#define ROW(obj, method, action, ...) {obj, method, Action::action, __VA_ARGS__}

const ContractRow contract[] = {
	ROW("dralod.devinfo", "get", ReplyTable, "dralod.devinfo", nullptr, nullptr),
	ROW("dralod.waninfo", "get", ReplyTable, "dralod.waninfo", nullptr, nullptr),
	ROW("dralod.waninfo", "set", Merge, "dralod.waninfo", nullptr, nullptr),
	ROW("dralod.laninfo", "list", ReplyList, "dralod.laninfo", nullptr, nullptr),
	ROW(device_object, "set", MergeDevice, "dralod.laninfo", nullptr, nullptr),
	ROW("dralod.wifi", "get", ReplyTable, "dralod.wifi", nullptr, nullptr),
	ROW("dralod.wifi", "set", Merge, "dralod.wifi", nullptr, nullptr),
	ROW("dralod.wifi.1", "get", ReplyTable, "dralod.wifi.1", nullptr, nullptr),
	ROW("dralod.wifi.1", "set", Merge, "dralod.wifi.1", nullptr, radio_set),
	ROW("dralod.wifi.2", "get", ReplyTable, "dralod.wifi.2", nullptr, nullptr),
	ROW("dralod.wifi.2", "set", Merge, "dralod.wifi.2", nullptr, radio_set),
	ROW("dralod.wifi.1.ap.1", "get", ReplyTable, "dralod.wifi.1.ap.1", nullptr, nullptr),
	ROW("dralod.wifi.1.ap.1", "set", Merge, "dralod.wifi.1.ap.1", nullptr, ap_set),
	ROW("dralod.wifi.1.ap.4", "get", ReplyTable, "dralod.wifi.1.ap.4", nullptr, nullptr),
	ROW("dralod.wifi.1.ap.4", "set", Merge, "dralod.wifi.1.ap.4", nullptr, ap_set),
	ROW("dralod.wifi.2.ap.1", "get", ReplyTable, "dralod.wifi.2.ap.1", nullptr, nullptr),
	ROW("dralod.wifi.2.ap.1", "set", Merge, "dralod.wifi.2.ap.1", nullptr, ap_set),
	ROW("dralod.wifi.2.ap.4", "get", ReplyTable, "dralod.wifi.2.ap.4", nullptr, nullptr),
	ROW("dralod.wifi.2.ap.4", "set", Merge, "dralod.wifi.2.ap.4", nullptr, ap_set),
	ROW("dralod.wifi.blacklist", "list", ReplyList, "dralod.wifi.blacklist", nullptr, nullptr),
	ROW("dralod.wifi.blacklist", "add", AddToList, "dralod.wifi.blacklist", nullptr, nullptr),
	ROW("dralod.wifi.blacklist", "delete", DeleteFromList, "dralod.wifi.blacklist", nullptr, nullptr),
	ROW("dralod.ledswitch", "get", ReplyTable, "dralod.ledswitch", nullptr, nullptr),
	ROW("dralod.ledswitch", "set", Merge, "dralod.ledswitch", nullptr, nullptr),
	ROW("dralod.usb.samba", "get", ReplyTable, "dralod.usb.samba", nullptr, nullptr),
	ROW("dralod.usb.samba", "set", Merge, "dralod.usb.samba", nullptr, nullptr),
	ROW(mf, "wancfg", ReplyTable, mf, "wancfg", nullptr),
	// The WAN status reports the DNS servers too, so a write shows in both.
	ROW(mf, "set_wancfg", Merge, mf, "wancfg", nullptr),
	ROW(mf, "set_wancfg", Merge, "dralod.waninfo", nullptr, nullptr),
	ROW(mf, "protocol_switch", ReplyTable, mf, "protocol_switch", nullptr),
	ROW(mf, "set_protocol_switch", Merge, mf, "protocol_switch", nullptr),
	ROW(mf, "protocol_account", ReplyTable, mf, "protocol_account", nullptr),
	ROW(mf, "set_protocol_account", Merge, mf, "protocol_account", nullptr),
	ROW(mf, "devcfg", ReplyDevType, mf, "devcfg", nullptr),
	ROW(mf, "upgrade", Merge, mf, "upgrade", nullptr),
	ROW("dralod.neighbourinfo", "get", ReplyList, "dralod.neighbourinfo", nullptr, nullptr),
};

#undef ROW

const unsigned contract_rows = sizeof contract / sizeof contract[0];

bool is_reply(Action a)
{
	return a == Action::ReplyTable || a == Action::ReplyList || a == Action::ReplyDevType;
}

bool device_index_of(const char *object, int &idx)
{
	static const char prefix[] = "dralod.laninfo.";
	if (std::strncmp(object, prefix, sizeof prefix - 1) != 0)
		return false;
	const char *digits = object + sizeof prefix - 1;
	char *end;
	errno = 0;
	long v = std::strtol(digits, &end, 10);
	if (end == digits || *end || errno || v < INT32_MIN || v > INT32_MAX)
		return false;
	idx = static_cast<int>(v);
	return true;
}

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

std::vector<const char *> contract_objects()
{
	std::vector<const char *> out;
	for (const ContractRow &r : contract) {
		bool seen = false;
		for (const char *o : out)
			seen = seen || !std::strcmp(o, r.object);
		if (!seen)
			out.push_back(r.object);
	}
	return out;
}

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
