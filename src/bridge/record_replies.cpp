// Handlers that turn a daemon reply into one fixed-layout record.
#include "bridge/bridge.h"
#include "common/text.h"

#include <cstring>
#include <span>

namespace {

// One record field: where it lives, which policy row fills it and its default.
struct FieldRule {
	size_t offset;
	size_t width;     // text width with its NUL; 0 for an integer
	int slot;         // row within the record's policy
	int32_t fallback; // integer default
};

#define TEXT(rec, field, slot) FieldRule{offsetof(rec, field), sizeof(rec::field), slot, 0}
#define INT(rec, field, slot, fallback) FieldRule{offsetof(rec, field), 0, slot, fallback}

struct RecordRule {
	HandlerTraces traces;
	const PolicySpan &policy;
	std::span<const FieldRule> fields;
	bool top_level; // fields sit at the reply's top level, not in the table
};

void fill_record(void *dest, std::span<const FieldRule> fields, blob_attr **tb)
{
	auto *base = static_cast<char *>(dest);
	for (const FieldRule &f : fields) {
		if (f.width) {
			pad_text(base + f.offset, get_blobmsg_string(tb[f.slot], ""), f.width);
		} else {
			int32_t v = get_blobmsg_int(tb[f.slot], f.fallback);
			std::memcpy(base + f.offset, &v, sizeof(v));
		}
	}
}

void receive_record(ubus_request *req, blob_attr *msg, const RecordRule &rule)
{
	ReplyContext *reply = reply_context(req, msg, rule.traces);
	if (!reply)
		return;
	blob_attr *table = nullptr;
	if (get_blobmsg_tabe(reply->request->obj_name, msg, &table)) {
		bridge_fail(rule.traces.no_lookup, rule.traces.name);
		return;
	}
	blob_attr *tb[max_policy_rows];
	if (rule.top_level)
		blobmsg_parse(rule.policy.rows, rule.policy.count, tb, blob_data(msg), blob_len(msg));
	else
		blobmsg_parse(rule.policy.rows, rule.policy.count, tb, blobmsg_data(table),
			      blobmsg_data_len(table));
	fill_record(reply->dest, rule.fields, tb);
}

const FieldRule devnum_fields[] = {
	INT(DevNumReply, wired, 0, 0),
	INT(DevNumReply, wifi_2g, 1, 0),
	INT(DevNumReply, wifi_5g, 2, 0),
};

const FieldRule devinfo_fields[] = {
	TEXT(DevInfoReply, mac, 0),
	TEXT(DevInfoReply, vendor, 1),
	TEXT(DevInfoReply, model, 2),
	TEXT(DevInfoReply, swversion, 3),
	TEXT(DevInfoReply, hdversion, 4),
	TEXT(DevInfoReply, description, 5),
	TEXT(DevInfoReply, sn, 6),
	TEXT(DevInfoReply, yvni, 7),
	TEXT(DevInfoReply, workmode, 8),
};

const FieldRule waninfo_fields[] = {
	INT(WanInfoReply, onlinetime, 0, 0),
	TEXT(WanInfoReply, ipaddr, 1),
	TEXT(WanInfoReply, subnetmask, 2),
	TEXT(WanInfoReply, gateway, 3),
	TEXT(WanInfoReply, dns1, 4),
	TEXT(WanInfoReply, dns2, 5),
	TEXT(WanInfoReply, status, 6),
	TEXT(WanInfoReply, ipaddr6, 7),
	TEXT(WanInfoReply, prefix6, 8),
	TEXT(WanInfoReply, prefixlen6, 9),
	TEXT(WanInfoReply, gateway6, 10),
	TEXT(WanInfoReply, dns61, 11),
	TEXT(WanInfoReply, dns62, 12),
	TEXT(WanInfoReply, status6, 13),
	TEXT(WanInfoReply, bytessent, 14),
	TEXT(WanInfoReply, bytesreceived, 15),
	TEXT(WanInfoReply, networktype, 16),
	TEXT(WanInfoReply, pppoename, 17),
	TEXT(WanInfoReply, pppoepwd, 18),
};

// Policy: currentchannel, load, txpower, bandwidth, enable, mode.
const FieldRule wifi_fields[] = {
	INT(WifiReply, channel, 0, 1),
	TEXT(WifiReply, txpower, 2),
	INT(WifiReply, currentchannel, 0, 1),
	INT(WifiReply, bandwidth, 3, 1),
	TEXT(WifiReply, enable, 4),
	TEXT(WifiReply, load, 1),
	TEXT(WifiReply, mode, 5),
};

const FieldRule wifi_status_fields[] = {
	TEXT(WifiStatusReply, wifiswitch, 0),
	TEXT(WifiStatusReply, wpsswitch, 1),
	TEXT(WifiStatusReply, mirvosync, 2),
};

const FieldRule wifi_ap_index_fields[] = {
	INT(WifiApIndexReply, hide, 0, 0),
	TEXT(WifiApIndexReply, enable, 1),
	TEXT(WifiApIndexReply, ssid, 2),
	TEXT(WifiApIndexReply, auth, 3),
	TEXT(WifiApIndexReply, key, 4),
	TEXT(WifiApIndexReply, encrypt, 5),
	TEXT(WifiApIndexReply, bssid, 6),
};

const FieldRule diagnostics_fields[] = {
	INT(DiagnosticsReply, cpuusage, 0, 0),
	INT(DiagnosticsReply, memusage, 1, 0),
};

const FieldRule ledstatus_fields[] = {
	TEXT(LedStatusReply, status, 0),
};

const FieldRule samba_fields[] = {
	INT(SambaReply, enable, 0, 0),
	INT(SambaReply, anonymous, 1, 0),
	TEXT(SambaReply, path, 2),
	TEXT(SambaReply, username, 3),
	TEXT(SambaReply, password, 4),
};

const FieldRule protocol_switch_fields[] = {
	INT(ProtocolSwitchReply, ftpenable, 0, 0),
	INT(ProtocolSwitchReply, telnetenable, 1, 0),
};

// Policy: ftp_user, ftp_password, telnet_user, telnet_password.
const FieldRule protocol_account_fields[] = {
	TEXT(ProtocolAccountReply, ftp_user, 0),
	TEXT(ProtocolAccountReply, telnet_user, 2),
	TEXT(ProtocolAccountReply, ftp_password, 1),
	TEXT(ProtocolAccountReply, telnet_password, 3),
};

// "dns1" and "dns2" (rows 5, 6) are parsed and not kept.
const FieldRule wancfg_fields[] = {
	TEXT(WanCfgReply, server_name, 0),
	TEXT(WanCfgReply, ac_name, 1),
	INT(WanCfgReply, nat, 2, 0),
	INT(WanCfgReply, mtu, 3, 0),
	INT(WanCfgReply, connect_type, 4, 0),
};

const FieldRule devtype_fields[] = {
	INT(DevTypeReply, protocol, 0, 0),
	INT(DevTypeReply, os_type, 1, 2),
	INT(DevTypeReply, devtype, 2, 7),
};

#define RULE(handler, a, b, c, policy, fields, top) \
	constinit const RecordRule handler##_rule = {{#handler, a, b, c}, policy, fields, top}

RULE(receive_devnum_message, 763, 773, 782, devnum_policy, devnum_fields, false);
RULE(receive_devinfo_message, 799, 809, 818, devinfo_policy, devinfo_fields, false);
RULE(receive_waninfo_message, 841, 851, 860, waninfo_policy, waninfo_fields, false);
RULE(receive_wifi_message, 894, 904, 913, wifi_policy, wifi_fields, false);
RULE(receive_wifi_status_message, 934, 944, 953, wifi_status_policy, wifi_status_fields, false);
RULE(receive_wifi_ap_index_message, 1002, 1012, 1021, wifi_ap_policy, wifi_ap_index_fields, false);
RULE(receive_diagnostics_message, 1041, 1051, 1060, diagnostics_policy, diagnostics_fields, false);
RULE(receive_ledstatus_message, 1076, 1086, 1095, ledstatus_policy, ledstatus_fields, false);
RULE(receive_samba_message, 1110, 1120, 1129, samba_policy, samba_fields, false);
RULE(receive_mf_protocol_switch_message, 1212, 1222, 1231, protocol_switch_policy,
     protocol_switch_fields, false);
RULE(receive_mf_protocol_account_message, 1247, 1257, 1266, protocol_account_policy,
     protocol_account_fields, false);
RULE(receive_mf_wancfg_message, 1284, 1294, 1303, wancfg_policy, wancfg_fields, false);
RULE(receive_devtype_message, 1322, 1332, 1341, devtype_policy, devtype_fields, true);

} // namespace

#define HANDLER(handler) \
	void handler(struct ubus_request *req, int, struct blob_attr *msg) \
	{ \
		receive_record(req, msg, handler##_rule); \
	}

HANDLER(receive_devnum_message)
HANDLER(receive_devinfo_message)
HANDLER(receive_waninfo_message)
HANDLER(receive_wifi_message)
HANDLER(receive_wifi_status_message)
HANDLER(receive_wifi_ap_index_message)
HANDLER(receive_diagnostics_message)
HANDLER(receive_ledstatus_message)
HANDLER(receive_samba_message)
HANDLER(receive_mf_protocol_switch_message)
HANDLER(receive_mf_protocol_account_message)
HANDLER(receive_mf_wancfg_message)
HANDLER(receive_devtype_message)
