// Every daemon reply the library reads, each declared once here, in the
// form of bridge/reply_table.h. A new record is one table here and its line
// in PELORIX_RECORD_HANDLERS, a new list entry its line in
// PELORIX_LIST_HANDLERS: the line defines the handler (and a list's parse
// and del_all_*), its reply shape, and holds its trace numbers to the
// others'.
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

#include "bridge/reply_table.h"

// ---- list entries --------------------------------------------------------

template <> struct ReplyTable<LanInfoEntry> : ReplyDefaults {
	using Record = LanInfoEntry;
	// Each enumerator is the index of its row in policy and of its slot in the parsed attributes:
	// idx is 0 and bytesreceived is 20. field_count must stay last, since its value, 21 here,
	// sizes the slot array and is the row count given to blobmsg_parse.
	enum Field {
		idx, mac, connecttype, usbandwidth, dsbandwidth, hostname, internetaccess,
		storageaccess, ipaddr, model, band, active, port, uploadspeed, downloadspeed,
		packetssent, packetsreceived, crcerror, negorate, bytessent, bytesreceived,
		field_count
	};
	// blobmsg_parse puts the attribute matching row i into slot i, so these rows stand in the
	// enum's order. A daemon value of another type than its row's is passed over and read as
	// missing.
	static constexpr auto policy = policy_rows<field_count>({
		ROW_INT(idx), ROW_TEXT(mac), ROW_INT(connecttype), ROW_INT(usbandwidth),
		ROW_INT(dsbandwidth), ROW_TEXT(hostname), ROW_INT(internetaccess),
		ROW_INT(storageaccess), ROW_TEXT(ipaddr), ROW_TEXT(model), ROW_TEXT(band),
		ROW_INT(active), ROW_INT(port), ROW_TEXT(uploadspeed), ROW_TEXT(downloadspeed),
		ROW_TEXT(packetssent), ROW_TEXT(packetsreceived), ROW_INT(crcerror),
		ROW_INT(negorate), ROW_TEXT(bytessent), ROW_TEXT(bytesreceived),
	});
	// Each rule names its field, so the order here differs from the enum's: mac is the sixth rule
	// but row 1. The second argument of COPY_INT is the value stored when the reply lacks the
	// attribute.
	static constexpr FieldRule copy[] = {
		COPY_INT(idx, 0), COPY_INT(connecttype, 0), COPY_INT(usbandwidth, 0),
		COPY_INT(dsbandwidth, 0), COPY_TEXT(hostname), COPY_TEXT(mac),
		COPY_INT(internetaccess, 0), COPY_INT(storageaccess, 0), COPY_TEXT(ipaddr),
		COPY_TEXT(model), COPY_TEXT(band), COPY_INT(active, 0), COPY_INT(port, 0),
		COPY_TEXT(uploadspeed), COPY_TEXT(downloadspeed), COPY_TEXT(packetssent),
		COPY_TEXT(packetsreceived), COPY_INT(crcerror, 0), COPY_INT(negorate, 0),
		COPY_TEXT(bytessent), COPY_TEXT(bytesreceived),
	};
	// An array with one table per entry. receive_list asks for the array type by itself; this
	// value states the same shape for readers of reply_shapes.
	static constexpr Envelope envelope = Envelope::object_array;
	// receive_list hands this to reply_envelope, so a null request ends this handler without a
	// trace. receive_record does not pass it on, so setting it in a record's table would change
	// nothing there.
	static constexpr bool quiet_request = true;
	// The function named here must be the one paired with this entry in PELORIX_LIST_HANDLERS, or
	// HANDLER_OF stops the build. The three trace numbers must differ from those of the other
	// tables, which trace_numbers_distinct checks below.
	HANDLED_BY(receive_laninfo_message, 727, 735, 749);
};

// Its rows are also the access-point record's (WifiApIndexReply).
template <> struct ReplyTable<WifiApEntry> : ReplyDefaults {
	using Record = WifiApEntry;
	// ReplyTable<WifiApIndexReply> inherits this enum and the policy, so a row added here reaches
	// that record too and needs a decision in both copy lists.
	enum Field { hide, enable, ssid, auth, key, encrypt, bssid, field_count };
	static constexpr auto policy = policy_rows<field_count>({
		ROW_INT(hide), ROW_TEXT(enable), ROW_TEXT(ssid), ROW_TEXT(auth),
		ROW_TEXT(key), ROW_TEXT(encrypt), ROW_TEXT(bssid),
	});
	// Five rules for seven rows: encrypt and bssid are parsed but not stored in a list entry.
	static constexpr FieldRule copy[] = {
		COPY_INT(hide, 0), COPY_TEXT(enable), COPY_TEXT(ssid), COPY_TEXT(auth),
		COPY_TEXT(key),
	};
	// Names the rows that have no copy rule on purpose. A row that gains a rule leaves this mask,
	// and a row that loses its rule joins it.
	static constexpr uint32_t unkept = row_bit(encrypt) | row_bit(bssid);
	// The bytes of the record that no rule writes. In a list built by build_list they read as
	// zero, because new_entry clears a reused entry as well as a new one.
	static constexpr size_t unfilled = sizeof(Record::reserved);
	static constexpr Envelope envelope = Envelope::object_array;
	HANDLED_BY(receive_wifi_ap_message, 970, 980, 988);
};

template <> struct ReplyTable<NeighbourEntry> : ReplyDefaults {
	using Record = NeighbourEntry;
	// The names band, ssid and bssid also occur in other tables, but each enum is scoped to its
	// own table, so the indexes are independent: ssid is 1 here and 2 in the access-point entry.
	enum Field { band, ssid, bssid, networktype, channel, rssi, standard, field_count };
	static constexpr auto policy = policy_rows<field_count>({
		ROW_TEXT(band), ROW_TEXT(ssid), ROW_TEXT(bssid), ROW_TEXT(networktype),
		ROW_INT(channel), ROW_INT(rssi), ROW_TEXT(standard),
	});
	// The two integers come first here, though they are rows 4 and 5; the rules find their rows by
	// name.
	static constexpr FieldRule copy[] = {
		COPY_INT(channel, 0), COPY_INT(rssi, 0), COPY_TEXT(band), COPY_TEXT(ssid),
		COPY_TEXT(bssid), COPY_TEXT(networktype), COPY_TEXT(standard),
	};
	static constexpr size_t unfilled = sizeof(Record::reserved);
	static constexpr Envelope envelope = Envelope::object_array;
	// Holds for the whole list, not for one data message. build_list subtracts the entries already
	// linked: with 3 in the list, a further message adds at most PELORIX_NEIGHBOUR_MAX - 3, and
	// the elements beyond that are dropped without an error.
	static constexpr int limit = PELORIX_NEIGHBOUR_MAX;
	HANDLED_BY(receive_neighbourinfo_message, 1148, 1158, 1166);
};

template <> struct ReplyTable<BlacklistEntry> : ReplyDefaults {
	using Record = BlacklistEntry;
	enum Field { idx, name, mac, field_count };
	static constexpr auto policy = policy_rows<field_count>({
		ROW_INT(idx), ROW_TEXT(name), ROW_TEXT(mac),
	});
	// mac is copied before name although it is the later row.
	static constexpr FieldRule copy[] = {COPY_INT(idx, 0), COPY_TEXT(mac), COPY_TEXT(name)};
	static constexpr Envelope envelope = Envelope::object_array;
	HANDLED_BY(receive_blacklist_message, 1180, 1190, 1198);
};

// ---- records ---------------------------------------------------------------

template <> struct ReplyTable<DevNumReply> : ReplyDefaults {
	using Record = DevNumReply;
	// The daemon's names for the two radios, "2.4G" and "5G", cannot be C++ identifiers, so these
	// enumerators have names of their own and the policy rows below give the wire names as text.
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
	// Nine text rows and no integers, so a reply that lacks a field yields a text default, never a
	// number.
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
	// Only onlinetime is an integer. The byte counters are text rows, so a counter sent as a
	// number would not match and would be read as missing.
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
	// Six rows feed seven record fields, because channel has no row of its own.
	enum Field { currentchannel, load, txpower, bandwidth, enable, mode, field_count };
	static constexpr auto policy = policy_rows<field_count>({
		ROW_INT(currentchannel), ROW_TEXT(load), ROW_TEXT(txpower), ROW_INT(bandwidth),
		ROW_TEXT(enable), ROW_TEXT(mode),
	});
	// Channel and currentchannel both read the currentchannel row: a reply with 6 stores 6 in
	// both, and one without it stores 1 in both. wifi_master_set sends bandwidth, load and mode
	// from this record back to the radio, so a reply without a bandwidth makes it write 1.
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
	// Hides the inherited list and adds encrypt and bssid, so all seven rows are kept here.
	static constexpr FieldRule copy[] = {
		COPY_INT(hide, 0), COPY_TEXT(enable), COPY_TEXT(ssid), COPY_TEXT(auth),
		COPY_TEXT(key), COPY_TEXT(encrypt), COPY_TEXT(bssid),
	};
	// Must be reset: the inherited mask still names encrypt and bssid, which this record stores.
	static constexpr uint32_t unkept = 0;
	// Also reset, since the inherited size is that of WifiApEntry's reserved bytes, not of
	// anything in this record.
	static constexpr size_t unfilled = 0;
	// One table instead of an array, so receive_record parses the found table once with the
	// inherited rows.
	static constexpr Envelope envelope = Envelope::object_table;
	// Replaces the inherited handler and trace numbers. Without it the table would still name
	// receive_wifi_ap_message, and HANDLER_OF would reject this record's handler.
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
	// With a single row, field_count is 1 and the parse uses a one-slot array.
	enum Field { status, field_count };
	static constexpr auto policy = policy_rows<field_count>({ROW_TEXT(status)});
	static constexpr FieldRule copy[] = {COPY_TEXT(status)};
	HANDLED_BY(receive_ledstatus_message, 1076, 1086, 1095);
};

template <> struct ReplyTable<SambaReply> : ReplyDefaults {
	using Record = SambaReply;
	// Here enable is an integer row, while the access-point and radio replies carry an enable of
	// type text. The same name does not mean the same type across replies.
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
	// A switch the reply leaves out is stored as 0, the same as one reported as 0; the record
	// cannot tell the two apart.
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
	// Both users come before both passwords here, while the rows pair each user with its password.
	// Each rule goes by name, so telnet_user is still read from row 2.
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
	// No rule for dns1 or dns2: WanInfoReply is the record that stores attributes of those names.
	static constexpr FieldRule copy[] = {
		COPY_TEXT(server_name), COPY_TEXT(ac_name), COPY_INT(nat, 0), COPY_INT(mtu, 0),
		COPY_INT(connect_type, 0),
	};
	// Rows 5 and 6 are parsed and then left out of the record.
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
	// The defaults are not all zero: a reply with only protocol 1 gives protocol 1, os_type 2 and
	// devtype 7.
	static constexpr FieldRule copy[] = {
		COPY_INT(protocol, 0), COPY_INT(os_type, 2), COPY_INT(devtype, 7),
	};
	// The reply's mac has a row but no place in the record.
	static constexpr uint32_t unkept = row_bit(mac);
	// Makes receive_record parse the message's own attributes instead of a table named after the
	// object.
	static constexpr Envelope envelope = Envelope::top_level;
	static constexpr bool preset = true;
	HANDLED_BY(receive_devtype_message, 1322, 1332, 1341);
};

// The list handlers, each with its parse and release defined by the
// bridge from its table.
#define PELORIX_LIST_HANDLERS(X) \
	X(receive_laninfo_message, LanInfoEntry, del_all_laninfo_list) \
	X(receive_wifi_ap_message, WifiApEntry, del_all_wifi_ap_list) \
	X(receive_neighbourinfo_message, NeighbourEntry, del_all_neighbourinfo_list) \
	X(receive_blacklist_message, BlacklistEntry, del_all_blacklist_list)

// get_adj_wifi_devs parses the neighbour entries with a handler of its own.
inline constexpr HandlerTraces adj_wifi_traces = {"receive_adj_wifi_message", 1850, 1860, 1868};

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

// The release of a list entry's list, for the readers that free it.
template <typename Entry> inline constexpr int (*list_release)(pelorix_list_head *) = nullptr;
// Specialises list_release for one entry type. The primary template is null, so a type outside
// PELORIX_LIST_HANDLERS, such as a record, has no release function.
#define LIST_RELEASE(handler, Entry, release) \
	template <> inline constexpr int (*list_release<Entry>)(pelorix_list_head *) = release;
// list_replies.cpp defines the release functions from this same list, so each pointer and the
// function behind it come from one line.
PELORIX_LIST_HANDLERS(LIST_RELEASE)
#undef LIST_RELEASE

#define LIST_TYPE(handler, Entry, release) Entry,
#define RECORD_TYPE(handler, record) record,
static_assert(trace_numbers_distinct<PELORIX_LIST_HANDLERS(LIST_TYPE)
					     PELORIX_RECORD_HANDLERS(RECORD_TYPE) void>(adj_wifi_traces),
	      "each trace number names one failure point");
#undef LIST_TYPE
#undef RECORD_TYPE

// #Entry turns the type's name into the shape's text, and the trailing comma lets the expansions
// stand side by side in the initialiser.
#define LIST_SHAPE(handler, Entry, release) shape_of<Entry>(#Entry),
#define RECORD_SHAPE(handler, record) shape_of<record>(#record),
// The order is that of the two macro lists: four list entries, then thirteen records, 17 shapes in
// all. A line added to either list appears here without further edits.
inline constexpr ReplyShape reply_shapes[] = {
	PELORIX_LIST_HANDLERS(LIST_SHAPE)
	PELORIX_RECORD_HANDLERS(RECORD_SHAPE)
};
#undef LIST_SHAPE
#undef RECORD_SHAPE
