// Every daemon reply the library reads, each declared once here.
//
// ReplyTable<Record> is one record or list entry: its Field enum (one
// enumerator per policy row, in wire order), policy (the rows as blobmsg
// parses them), copy (which row fills which record field, with its default),
// envelope, and its handler with the handler's trace numbers. Who is asked
// for it, and how, is the request's (bridge/requests.h). The compiler checks
// each one: rows in enum order and named after their enumerators, every row
// copied or marked unkept, text fields filled from STRING rows and integers
// from INT32 rows, and the rules filling every byte of the record. A new
// record is one table here and its line in PELORIX_RECORD_HANDLERS, which
// defines its handler and its shape.
//
// reply_shapes is the same data as a plain constexpr array, so a tool can
// walk what the library expects without linking the library:
//
//	for (const ReplyShape &shape : reply_shapes)
//		for (const blobmsg_policy &row : shape.policy)
//			expect(shape.envelope, row.name, row.type);
//
// handler is the name of the exported function that parses the reply.
#pragma once

#include "pelorix.h"

#include "bridge/objects.h"

extern "C" {
#include <libubox/blobmsg.h>
}

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <span>

// How a reply wraps the fields the policy names.
enum class Envelope {
	object_table, // one table named after the object
	object_array, // an array named after the object, one table per entry
	top_level,    // the reply's top level itself
};

// The three failure traces of one reply handler, by number.
struct HandlerTraces {
	const char *name;
	int no_reply;  // libubus request or message missing
	int no_dest;   // ReplyContext, its request or its dest missing
	int no_lookup; // the envelope could not be searched
};

// One record field: where it lives, which policy row fills it and its default.
struct FieldRule {
	size_t offset;
	size_t width;     // text width with its NUL; 0 for an integer
	int row;
	int32_t fallback; // integer default
};

struct ReplyShape {
	const char *record; // the C record, "DevInfoReply"
	Envelope envelope;
	std::span<const blobmsg_policy> policy;
	const char *handler; // the exported handler that parses it
	uint32_t unkept;     // rows parsed but never copied, as row bits
};

// A policy row as written beside its enumerator.
struct PolicyRow {
	int field;
	blobmsg_policy policy;
};

// The policy of count rows, refused unless row i is enumerator i.
template <int Count, size_t N>
consteval std::array<blobmsg_policy, N> policy_rows(const PolicyRow (&rows)[N])
{
	static_assert(N == Count, "one policy row per enumerator");
	std::array<blobmsg_policy, N> policy{};
	for (size_t i = 0; i < N; i++) {
		if (rows[i].field != static_cast<int>(i))
			throw "policy rows out of enum order";
		policy[i] = rows[i].policy;
	}
	return policy;
}

// Most rows one table may have: unkept holds one bit per row.
constexpr int max_table_rows = 32;

constexpr uint32_t row_bit(int row)
{
	return 1u << row;
}

// What most tables share; a table overrides what differs.
struct ReplyDefaults {
	static constexpr uint32_t unkept = 0;  // rows parsed and not copied, as row bits
	static constexpr size_t unfilled = 0;  // record bytes left as allocated
	static constexpr Envelope envelope = Envelope::object_table;
	static constexpr int limit = INT_MAX;  // most entries one list reply yields
	static constexpr bool quiet_request = false; // no trace for a missing request
	static constexpr bool preset = false;  // readers start the record at its defaults
};

#define ROW_TEXT(field) PolicyRow{field, {#field, BLOBMSG_TYPE_STRING}}
#define ROW_INT(field) PolicyRow{field, {#field, BLOBMSG_TYPE_INT32}}
#define ROW_INT_AS(field, name) PolicyRow{field, {name, BLOBMSG_TYPE_INT32}}
#define COPY_TEXT(field) FieldRule{offsetof(Record, field), sizeof(Record::field), field, 0}
#define COPY_INT(field, fallback) FieldRule{offsetof(Record, field), 0, field, fallback}
#define COPY_INT_FROM(field, row, fallback) FieldRule{offsetof(Record, field), 0, row, fallback}
// The handler and its three failure traces, which carry its name.
#define HANDLED_BY(function, no_reply, no_dest, no_lookup) \
	static constexpr HandlerTraces traces = {#function, no_reply, no_dest, no_lookup}; \
	static constexpr pelorix_data_handler handler = function

template <typename Record> struct ReplyTable;

// ---- list entries --------------------------------------------------------

template <> struct ReplyTable<LanInfoEntry> : ReplyDefaults {
	using Record = LanInfoEntry;
	enum Field {
		idx, mac, connecttype, usbandwidth, dsbandwidth, hostname, internetaccess,
		storageaccess, ipaddr, model, band, active, port, uploadspeed, downloadspeed,
		packetssent, packetsreceived, crcerror, negorate, bytessent, bytesreceived,
		field_count
	};
	static constexpr auto policy = policy_rows<field_count>({
		ROW_INT(idx), ROW_TEXT(mac), ROW_INT(connecttype), ROW_INT(usbandwidth),
		ROW_INT(dsbandwidth), ROW_TEXT(hostname), ROW_INT(internetaccess),
		ROW_INT(storageaccess), ROW_TEXT(ipaddr), ROW_TEXT(model), ROW_TEXT(band),
		ROW_INT(active), ROW_INT(port), ROW_TEXT(uploadspeed), ROW_TEXT(downloadspeed),
		ROW_TEXT(packetssent), ROW_TEXT(packetsreceived), ROW_INT(crcerror),
		ROW_INT(negorate), ROW_TEXT(bytessent), ROW_TEXT(bytesreceived),
	});
	static constexpr FieldRule copy[] = {
		COPY_INT(idx, 0), COPY_INT(connecttype, 0), COPY_INT(usbandwidth, 0),
		COPY_INT(dsbandwidth, 0), COPY_TEXT(hostname), COPY_TEXT(mac),
		COPY_INT(internetaccess, 0), COPY_INT(storageaccess, 0), COPY_TEXT(ipaddr),
		COPY_TEXT(model), COPY_TEXT(band), COPY_INT(active, 0), COPY_INT(port, 0),
		COPY_TEXT(uploadspeed), COPY_TEXT(downloadspeed), COPY_TEXT(packetssent),
		COPY_TEXT(packetsreceived), COPY_INT(crcerror, 0), COPY_INT(negorate, 0),
		COPY_TEXT(bytessent), COPY_TEXT(bytesreceived),
	};
	static constexpr Envelope envelope = Envelope::object_array;
	static constexpr bool quiet_request = true;
	HANDLED_BY(receive_laninfo_message, 727, 735, 749);
	static int release(pelorix_list_head *head) { return del_all_laninfo_list(head); }
};

// Its rows are also the access-point record's (WifiApIndexReply).
template <> struct ReplyTable<WifiApEntry> : ReplyDefaults {
	using Record = WifiApEntry;
	enum Field { hide, enable, ssid, auth, key, encrypt, bssid, field_count };
	static constexpr auto policy = policy_rows<field_count>({
		ROW_INT(hide), ROW_TEXT(enable), ROW_TEXT(ssid), ROW_TEXT(auth),
		ROW_TEXT(key), ROW_TEXT(encrypt), ROW_TEXT(bssid),
	});
	static constexpr FieldRule copy[] = {
		COPY_INT(hide, 0), COPY_TEXT(enable), COPY_TEXT(ssid), COPY_TEXT(auth),
		COPY_TEXT(key),
	};
	static constexpr uint32_t unkept = row_bit(encrypt) | row_bit(bssid);
	static constexpr size_t unfilled = sizeof(Record::reserved);
	static constexpr Envelope envelope = Envelope::object_array;
	HANDLED_BY(receive_wifi_ap_message, 970, 980, 988);
};

template <> struct ReplyTable<NeighbourEntry> : ReplyDefaults {
	using Record = NeighbourEntry;
	enum Field { band, ssid, bssid, networktype, channel, rssi, standard, field_count };
	static constexpr auto policy = policy_rows<field_count>({
		ROW_TEXT(band), ROW_TEXT(ssid), ROW_TEXT(bssid), ROW_TEXT(networktype),
		ROW_INT(channel), ROW_INT(rssi), ROW_TEXT(standard),
	});
	static constexpr FieldRule copy[] = {
		COPY_INT(channel, 0), COPY_INT(rssi, 0), COPY_TEXT(band), COPY_TEXT(ssid),
		COPY_TEXT(bssid), COPY_TEXT(networktype), COPY_TEXT(standard),
	};
	static constexpr size_t unfilled = sizeof(Record::reserved);
	static constexpr Envelope envelope = Envelope::object_array;
	static constexpr int limit = PELORIX_NEIGHBOUR_MAX;
	HANDLED_BY(receive_neighbourinfo_message, 1148, 1158, 1166);
};

template <> struct ReplyTable<BlacklistEntry> : ReplyDefaults {
	using Record = BlacklistEntry;
	enum Field { idx, name, mac, field_count };
	static constexpr auto policy = policy_rows<field_count>({
		ROW_INT(idx), ROW_TEXT(name), ROW_TEXT(mac),
	});
	static constexpr FieldRule copy[] = {COPY_INT(idx, 0), COPY_TEXT(mac), COPY_TEXT(name)};
	static constexpr Envelope envelope = Envelope::object_array;
	HANDLED_BY(receive_blacklist_message, 1180, 1190, 1198);
	static int release(pelorix_list_head *head) { return del_all_blacklist_list(head); }
};

// ---- records ---------------------------------------------------------------

template <> struct ReplyTable<DevNumReply> : ReplyDefaults {
	using Record = DevNumReply;
	enum Field { wired, wifi_2g, wifi_5g, field_count };
	static constexpr auto policy = policy_rows<field_count>({
		ROW_INT(wired), ROW_INT_AS(wifi_2g, "2.4G"), ROW_INT_AS(wifi_5g, "5G"),
	});
	static constexpr FieldRule copy[] = {
		COPY_INT(wired, 0), COPY_INT(wifi_2g, 0), COPY_INT(wifi_5g, 0),
	};
	HANDLED_BY(receive_devnum_message, 763, 773, 782);
};

template <> struct ReplyTable<DevInfoReply> : ReplyDefaults {
	using Record = DevInfoReply;
	enum Field {
		mac, vendor, model, swversion, hdversion, description, sn, yvni, workmode,
		field_count
	};
	static constexpr auto policy = policy_rows<field_count>({
		ROW_TEXT(mac), ROW_TEXT(vendor), ROW_TEXT(model), ROW_TEXT(swversion),
		ROW_TEXT(hdversion), ROW_TEXT(description), ROW_TEXT(sn), ROW_TEXT(yvni),
		ROW_TEXT(workmode),
	});
	static constexpr FieldRule copy[] = {
		COPY_TEXT(mac), COPY_TEXT(vendor), COPY_TEXT(model), COPY_TEXT(swversion),
		COPY_TEXT(hdversion), COPY_TEXT(description), COPY_TEXT(sn), COPY_TEXT(yvni),
		COPY_TEXT(workmode),
	};
	HANDLED_BY(receive_devinfo_message, 799, 809, 818);
};

template <> struct ReplyTable<WanInfoReply> : ReplyDefaults {
	using Record = WanInfoReply;
	enum Field {
		onlinetime, ipaddr, subnetmask, gateway, dns1, dns2, status, ipaddr6, prefix6,
		prefixlen6, gateway6, dns61, dns62, status6, bytessent, bytesreceived,
		networktype, pppoename, pppoepwd, field_count
	};
	static constexpr auto policy = policy_rows<field_count>({
		ROW_INT(onlinetime), ROW_TEXT(ipaddr), ROW_TEXT(subnetmask), ROW_TEXT(gateway),
		ROW_TEXT(dns1), ROW_TEXT(dns2), ROW_TEXT(status), ROW_TEXT(ipaddr6),
		ROW_TEXT(prefix6), ROW_TEXT(prefixlen6), ROW_TEXT(gateway6), ROW_TEXT(dns61),
		ROW_TEXT(dns62), ROW_TEXT(status6), ROW_TEXT(bytessent), ROW_TEXT(bytesreceived),
		ROW_TEXT(networktype), ROW_TEXT(pppoename), ROW_TEXT(pppoepwd),
	});
	static constexpr FieldRule copy[] = {
		COPY_INT(onlinetime, 0), COPY_TEXT(ipaddr), COPY_TEXT(subnetmask),
		COPY_TEXT(gateway), COPY_TEXT(dns1), COPY_TEXT(dns2), COPY_TEXT(status),
		COPY_TEXT(ipaddr6), COPY_TEXT(prefix6), COPY_TEXT(prefixlen6),
		COPY_TEXT(gateway6), COPY_TEXT(dns61), COPY_TEXT(dns62), COPY_TEXT(status6),
		COPY_TEXT(bytessent), COPY_TEXT(bytesreceived), COPY_TEXT(networktype),
		COPY_TEXT(pppoename), COPY_TEXT(pppoepwd),
	};
	HANDLED_BY(receive_waninfo_message, 841, 851, 860);
};

// "currentchannel" fills both channel fields.
template <> struct ReplyTable<WifiReply> : ReplyDefaults {
	using Record = WifiReply;
	enum Field { currentchannel, load, txpower, bandwidth, enable, mode, field_count };
	static constexpr auto policy = policy_rows<field_count>({
		ROW_INT(currentchannel), ROW_TEXT(load), ROW_TEXT(txpower), ROW_INT(bandwidth),
		ROW_TEXT(enable), ROW_TEXT(mode),
	});
	static constexpr FieldRule copy[] = {
		COPY_INT_FROM(channel, currentchannel, 1), COPY_TEXT(txpower),
		COPY_INT(currentchannel, 1), COPY_INT(bandwidth, 1), COPY_TEXT(enable),
		COPY_TEXT(load), COPY_TEXT(mode),
	};
	HANDLED_BY(receive_wifi_message, 894, 904, 913);
};

template <> struct ReplyTable<WifiStatusReply> : ReplyDefaults {
	using Record = WifiStatusReply;
	enum Field { wifiswitch, wpsswitch, mirvosync, field_count };
	static constexpr auto policy = policy_rows<field_count>({
		ROW_TEXT(wifiswitch), ROW_TEXT(wpsswitch), ROW_TEXT(mirvosync),
	});
	static constexpr FieldRule copy[] = {
		COPY_TEXT(wifiswitch), COPY_TEXT(wpsswitch), COPY_TEXT(mirvosync),
	};
	HANDLED_BY(receive_wifi_status_message, 934, 944, 953);
};

// The access-point entry's rows, every one kept.
template <> struct ReplyTable<WifiApIndexReply> : ReplyTable<WifiApEntry> {
	using Record = WifiApIndexReply;
	static constexpr FieldRule copy[] = {
		COPY_INT(hide, 0), COPY_TEXT(enable), COPY_TEXT(ssid), COPY_TEXT(auth),
		COPY_TEXT(key), COPY_TEXT(encrypt), COPY_TEXT(bssid),
	};
	static constexpr uint32_t unkept = 0;
	static constexpr size_t unfilled = 0;
	static constexpr Envelope envelope = Envelope::object_table;
	HANDLED_BY(receive_wifi_ap_index_message, 1002, 1012, 1021);
};

template <> struct ReplyTable<DiagnosticsReply> : ReplyDefaults {
	using Record = DiagnosticsReply;
	enum Field { cpuusage, memusage, field_count };
	static constexpr auto policy = policy_rows<field_count>({
		ROW_INT(cpuusage), ROW_INT(memusage),
	});
	static constexpr FieldRule copy[] = {COPY_INT(cpuusage, 0), COPY_INT(memusage, 0)};
	HANDLED_BY(receive_diagnostics_message, 1041, 1051, 1060);
};

template <> struct ReplyTable<LedStatusReply> : ReplyDefaults {
	using Record = LedStatusReply;
	enum Field { status, field_count };
	static constexpr auto policy = policy_rows<field_count>({ROW_TEXT(status)});
	static constexpr FieldRule copy[] = {COPY_TEXT(status)};
	HANDLED_BY(receive_ledstatus_message, 1076, 1086, 1095);
};

template <> struct ReplyTable<SambaReply> : ReplyDefaults {
	using Record = SambaReply;
	enum Field { enable, anonymous, path, username, password, field_count };
	static constexpr auto policy = policy_rows<field_count>({
		ROW_INT(enable), ROW_INT(anonymous), ROW_TEXT(path), ROW_TEXT(username),
		ROW_TEXT(password),
	});
	static constexpr FieldRule copy[] = {
		COPY_INT(enable, 0), COPY_INT(anonymous, 0), COPY_TEXT(path),
		COPY_TEXT(username), COPY_TEXT(password),
	};
	HANDLED_BY(receive_samba_message, 1110, 1120, 1129);
};

template <> struct ReplyTable<ProtocolSwitchReply> : ReplyDefaults {
	using Record = ProtocolSwitchReply;
	enum Field { ftpenable, telnetenable, field_count };
	static constexpr auto policy = policy_rows<field_count>({
		ROW_INT(ftpenable), ROW_INT(telnetenable),
	});
	static constexpr FieldRule copy[] = {COPY_INT(ftpenable, 0), COPY_INT(telnetenable, 0)};
	HANDLED_BY(receive_mf_protocol_switch_message, 1212, 1222, 1231);
};

template <> struct ReplyTable<ProtocolAccountReply> : ReplyDefaults {
	using Record = ProtocolAccountReply;
	enum Field { ftp_user, ftp_password, telnet_user, telnet_password, field_count };
	static constexpr auto policy = policy_rows<field_count>({
		ROW_TEXT(ftp_user), ROW_TEXT(ftp_password), ROW_TEXT(telnet_user),
		ROW_TEXT(telnet_password),
	});
	static constexpr FieldRule copy[] = {
		COPY_TEXT(ftp_user), COPY_TEXT(telnet_user), COPY_TEXT(ftp_password),
		COPY_TEXT(telnet_password),
	};
	HANDLED_BY(receive_mf_protocol_account_message, 1247, 1257, 1266);
};

template <> struct ReplyTable<WanCfgReply> : ReplyDefaults {
	using Record = WanCfgReply;
	enum Field { server_name, ac_name, nat, mtu, connect_type, dns1, dns2, field_count };
	static constexpr auto policy = policy_rows<field_count>({
		ROW_TEXT(server_name), ROW_TEXT(ac_name), ROW_INT(nat), ROW_INT(mtu),
		ROW_INT(connect_type), ROW_TEXT(dns1), ROW_TEXT(dns2),
	});
	static constexpr FieldRule copy[] = {
		COPY_TEXT(server_name), COPY_TEXT(ac_name), COPY_INT(nat, 0), COPY_INT(mtu, 0),
		COPY_INT(connect_type, 0),
	};
	static constexpr uint32_t unkept = row_bit(dns1) | row_bit(dns2);
	HANDLED_BY(receive_mf_wancfg_message, 1284, 1294, 1303);
};

// Asked with the device's "mac"; the fields sit at the reply's top level.
template <> struct ReplyTable<DevTypeReply> : ReplyDefaults {
	using Record = DevTypeReply;
	enum Field { protocol, os_type, devtype, mac, field_count };
	static constexpr auto policy = policy_rows<field_count>({
		ROW_INT(protocol), ROW_INT(os_type), ROW_INT(devtype), ROW_TEXT(mac),
	});
	static constexpr FieldRule copy[] = {
		COPY_INT(protocol, 0), COPY_INT(os_type, 2), COPY_INT(devtype, 7),
	};
	static constexpr uint32_t unkept = row_bit(mac);
	static constexpr Envelope envelope = Envelope::top_level;
	static constexpr bool preset = true;
	HANDLED_BY(receive_devtype_message, 1322, 1332, 1341);
};

// The record handlers, each defined by the bridge from its table.
#define PELORIX_RECORD_HANDLERS(X) \
	X(receive_devnum_message, DevNumReply) \
	X(receive_devinfo_message, DevInfoReply) \
	X(receive_waninfo_message, WanInfoReply) \
	X(receive_wifi_message, WifiReply) \
	X(receive_wifi_status_message, WifiStatusReply) \
	X(receive_wifi_ap_index_message, WifiApIndexReply) \
	X(receive_diagnostics_message, DiagnosticsReply) \
	X(receive_ledstatus_message, LedStatusReply) \
	X(receive_samba_message, SambaReply) \
	X(receive_mf_protocol_switch_message, ProtocolSwitchReply) \
	X(receive_mf_protocol_account_message, ProtocolAccountReply) \
	X(receive_mf_wancfg_message, WanCfgReply) \
	X(receive_devtype_message, DevTypeReply)

#undef COPY_TEXT
#undef COPY_INT
#undef COPY_INT_FROM
#undef HANDLED_BY

// ---- the checks every table passes -----------------------------------------

// Every row copied at least once, or marked unkept and never copied.
template <typename T> consteval bool rows_accounted_for()
{
	for (int row = 0; row < T::field_count; row++) {
		bool copied = false;
		for (const FieldRule &rule : T::copy)
			copied = copied || rule.row == row;
		if (copied == bool(T::unkept & row_bit(row)))
			return false;
	}
	return true;
}

// Texts from STRING rows, integers from INT32 rows.
template <typename T> consteval bool rules_match_row_types()
{
	for (const FieldRule &rule : T::copy) {
		bool text = T::policy[rule.row].type == BLOBMSG_TYPE_STRING;
		if (text != (rule.width != 0))
			return false;
	}
	return true;
}

// Bytes of the record the rules must fill: all of it, or an entry's fields
// up to its links, which may be aligned past them.
template <typename Record> consteval bool fills(size_t bytes)
{
	if constexpr (requires { Record::list; })
		return bytes <= offsetof(Record, list) &&
		       offsetof(Record, list) - bytes < alignof(pelorix_list_head);
	else
		return bytes == sizeof(Record);
}

// Rules in record order, none overlapping, together filling the record.
template <typename T> consteval bool rules_fill_record()
{
	size_t filled = 0, end = 0;
	for (const FieldRule &rule : T::copy) {
		size_t width = rule.width ? rule.width : sizeof(int32_t);
		if (rule.offset < end)
			return false;
		end = rule.offset + width;
		filled += width;
	}
	size_t covered = filled + T::unfilled;
	return end <= covered && fills<typename T::Record>(covered);
}

template <typename Record> consteval ReplyShape shape_of(const char *record)
{
	using T = ReplyTable<Record>;
	static_assert(T::field_count <= max_table_rows, "row bits fit unkept");
	static_assert(rows_accounted_for<T>(), "each row copied, or unkept and not copied");
	static_assert(rules_match_row_types<T>(), "texts from STRING rows, integers from INT32");
	static_assert(rules_fill_record<T>(), "copy rules fill the record, in order");
	return {record, T::envelope, T::policy, T::traces.name, T::unkept};
}

// No two handlers share a trace number: each names one failure point.
template <typename... Records> consteval bool trace_numbers_distinct()
{
	const int numbers[] = {ReplyTable<Records>::traces.no_reply...,
			       ReplyTable<Records>::traces.no_dest...,
			       ReplyTable<Records>::traces.no_lookup...};
	for (size_t i = 0; i < std::size(numbers); i++)
		for (size_t j = i + 1; j < std::size(numbers); j++)
			if (numbers[i] == numbers[j])
				return false;
	return true;
}

#define RECORD_TYPE(handler, record) , record
static_assert(trace_numbers_distinct<LanInfoEntry, WifiApEntry, NeighbourEntry, BlacklistEntry
					     PELORIX_RECORD_HANDLERS(RECORD_TYPE)>(),
	      "each trace number names one failure point");
#undef RECORD_TYPE

#define SHAPE(record) shape_of<record>(#record),
#define RECORD_SHAPE(handler, record) SHAPE(record)

inline constexpr ReplyShape reply_shapes[] = {
	SHAPE(LanInfoEntry)
	SHAPE(WifiApEntry)
	SHAPE(NeighbourEntry)
	SHAPE(BlacklistEntry)
	PELORIX_RECORD_HANDLERS(RECORD_SHAPE)
};

#undef SHAPE
#undef RECORD_SHAPE
