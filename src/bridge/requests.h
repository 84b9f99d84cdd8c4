// The daemon contract: every request the library makes, declared once here.
//
// A request is a struct: objects (the object table rows it may be sent to,
// one of them per request), method, its message fields (enumerators in wire
// order, rows as blobmsg types, each sent in that order) and the record or
// list its reply fills (Reads<Record>) or none (NoReply). The operations
// take object, method and field names from here and pass only the values
// (api/daemon_request.h); the compiler holds each value to its row's type.
// The machinery and its checks are in bridge/request_table.h.
//
// request_shapes is the same data as a plain constexpr array, so the tools
// and the tests walk every request without knowing its type:
//
//	for (const RequestShape &r : request_shapes)
//		for (const ObjectRow &object : r.objects)
//			expect(object.name, object.kind, r.method, r.fields, r.reply);
//
// A new request is one struct here and its line in PELORIX_REQUESTS.
#pragma once

#include "bridge/request_table.h"

// ---- reads -----------------------------------------------------------------

namespace request {

struct DevInfoGet : Reads<DevInfoReply> {
	static constexpr auto &objects = object_rows<PELORIX_OBJ_DEVINFO>;
	static constexpr const char *method = "get";
};

struct WanInfoGet : Reads<WanInfoReply> {
	static constexpr auto &objects = object_rows<PELORIX_OBJ_WANINFO>;
	static constexpr const char *method = "get";
};

struct LanInfoList : Reads<LanInfoEntry> {
	static constexpr auto &objects = object_rows<PELORIX_OBJ_LANINFO>;
	static constexpr const char *method = "list";
};

struct BlacklistList : Reads<BlacklistEntry> {
	static constexpr auto &objects = object_rows<PELORIX_OBJ_BLACKLIST>;
	static constexpr const char *method = "list";
};

struct NeighbourList : Reads<NeighbourEntry> {
	static constexpr auto &objects = object_rows<PELORIX_OBJ_NEIGHBOURINFO>;
	static constexpr const char *method = "get";
};

struct RadioGet : Reads<WifiReply> {
	static constexpr auto &objects = object_rows<PELORIX_OBJ_WIFI1, PELORIX_OBJ_WIFI2>;
	static constexpr const char *method = "get";
};

struct WifiStatusGet : Reads<WifiStatusReply> {
	static constexpr auto &objects = object_rows<PELORIX_OBJ_WIFI>;
	static constexpr const char *method = "get";
};

struct AccessPointGet : Reads<WifiApIndexReply> {
	static constexpr auto &objects = object_rows<PELORIX_OBJ_WIFI1_AP1, PELORIX_OBJ_WIFI1_AP4,
						    PELORIX_OBJ_WIFI2_AP1, PELORIX_OBJ_WIFI2_AP4>;
	static constexpr const char *method = "get";
};

struct LedGet : Reads<LedStatusReply> {
	static constexpr auto &objects = object_rows<PELORIX_OBJ_LEDSWITCH>;
	static constexpr const char *method = "get";
};

struct SambaGet : Reads<SambaReply> {
	static constexpr auto &objects = object_rows<PELORIX_OBJ_SAMBA>;
	static constexpr const char *method = "get";
};

struct ProtocolSwitchGet : Reads<ProtocolSwitchReply> {
	static constexpr auto &objects = object_rows<PELORIX_OBJ_VORNA_MF>;
	static constexpr const char *method = "protocol_switch";
};

struct ProtocolAccountGet : Reads<ProtocolAccountReply> {
	static constexpr auto &objects = object_rows<PELORIX_OBJ_VORNA_MF>;
	static constexpr const char *method = "protocol_account";
};

struct WanCfgGet : Reads<WanCfgReply> {
	static constexpr auto &objects = object_rows<PELORIX_OBJ_VORNA_MF>;
	static constexpr const char *method = "wancfg";
};

// Asked about one device by its MAC text.
struct DevTypeGet : Reads<DevTypeReply> {
	static constexpr auto &objects = object_rows<PELORIX_OBJ_VORNA_MF>;
	static constexpr const char *method = "devcfg";
	enum Field { mac, field_count };
	static constexpr auto fields = policy_rows<field_count>({ROW_TEXT(mac)});
};

// ---- writes ----------------------------------------------------------------

struct WifiSwitchSet : NoReply {
	static constexpr auto &objects = object_rows<PELORIX_OBJ_WIFI>;
	static constexpr const char *method = "set";
	enum Field { wifiswitch, field_count };
	static constexpr auto fields = policy_rows<field_count>({ROW_TEXT(wifiswitch)});
};

struct WpsSwitchSet : NoReply {
	static constexpr auto &objects = object_rows<PELORIX_OBJ_WIFI>;
	static constexpr const char *method = "set";
	enum Field { wpsswitch, field_count };
	static constexpr auto fields = policy_rows<field_count>({ROW_TEXT(wpsswitch)});
};

// One network's switch; the object names the network, "ssidindex" repeats it.
struct AccessPointSwitchSet : NoReply {
	static constexpr auto &objects = AccessPointGet::objects;
	static constexpr const char *method = "set";
	enum Field { ssidindex, enable, field_count };
	static constexpr auto fields = policy_rows<field_count>({ROW_INT(ssidindex), ROW_TEXT(enable)});
};

// "auth" only where the host's encryption maps to one.
struct AccessPointSet : NoReply {
	static constexpr auto &objects = AccessPointGet::objects;
	static constexpr const char *method = "set";
	enum Field { enable, ssid, key, auth, field_count };
	static constexpr auto fields = policy_rows<field_count>({
		ROW_TEXT(enable), ROW_TEXT(ssid), ROW_TEXT(key), ROW_TEXT(auth),
	});
	static constexpr uint32_t optional = row_bit(auth);
};

// The radio takes bandwidth, load and mode with every write; "txpower" only
// for a level it knows.
struct RadioSet : NoReply {
	static constexpr auto &objects = RadioGet::objects;
	static constexpr const char *method = "set";
	enum Field { channel, curchannel, enable, bandwidth, load, mode, txpower, field_count };
	static constexpr auto fields = policy_rows<field_count>({
		ROW_INT(channel), ROW_INT(curchannel), ROW_TEXT(enable), ROW_INT(bandwidth),
		ROW_TEXT(load), ROW_TEXT(mode), ROW_TEXT(txpower),
	});
	static constexpr uint32_t optional = row_bit(txpower);
};

struct DeviceAccessSet : NoReply {
	static constexpr auto &objects = object_rows<PELORIX_OBJ_LANINFO_IDX>;
	static constexpr const char *method = "set";
	enum Field { internetaccess, field_count };
	static constexpr auto fields = policy_rows<field_count>({ROW_INT(internetaccess)});
};

struct DeviceUpLimitSet : NoReply {
	static constexpr auto &objects = object_rows<PELORIX_OBJ_LANINFO_IDX>;
	static constexpr const char *method = "set";
	enum Field { usbandwidth, field_count };
	static constexpr auto fields = policy_rows<field_count>({ROW_INT(usbandwidth)});
};

struct DeviceDownLimitSet : NoReply {
	static constexpr auto &objects = object_rows<PELORIX_OBJ_LANINFO_IDX>;
	static constexpr const char *method = "set";
	enum Field { dsbandwidth, field_count };
	static constexpr auto fields = policy_rows<field_count>({ROW_INT(dsbandwidth)});
};

struct DeviceLimitsSet : NoReply {
	static constexpr auto &objects = object_rows<PELORIX_OBJ_LANINFO_IDX>;
	static constexpr const char *method = "set";
	enum Field { dsbandwidth, usbandwidth, field_count };
	static constexpr auto fields = policy_rows<field_count>({ROW_INT(dsbandwidth), ROW_INT(usbandwidth)});
};

struct BlacklistAdd : NoReply {
	static constexpr auto &objects = object_rows<PELORIX_OBJ_BLACKLIST>;
	static constexpr const char *method = "add";
	enum Field { mac, name, field_count };
	static constexpr auto fields = policy_rows<field_count>({ROW_TEXT(mac), ROW_TEXT(name)});
};

struct BlacklistDeleteByMac : NoReply {
	static constexpr auto &objects = object_rows<PELORIX_OBJ_BLACKLIST>;
	static constexpr const char *method = "delete";
	enum Field { mac, name, field_count };
	static constexpr auto fields = policy_rows<field_count>({ROW_TEXT(mac), ROW_TEXT(name)});
};

struct BlacklistDelete : NoReply {
	static constexpr auto &objects = object_rows<PELORIX_OBJ_BLACKLIST>;
	static constexpr const char *method = "delete";
	enum Field { idx, field_count };
	static constexpr auto fields = policy_rows<field_count>({ROW_INT(idx)});
};

struct PppoeSet : NoReply {
	static constexpr auto &objects = object_rows<PELORIX_OBJ_WANINFO>;
	static constexpr const char *method = "set";
	enum Field { pppoename, pppoepwd, field_count };
	static constexpr auto fields = policy_rows<field_count>({ROW_TEXT(pppoename), ROW_TEXT(pppoepwd)});
};

struct DnsSet : NoReply {
	static constexpr auto &objects = object_rows<PELORIX_OBJ_VORNA_MF>;
	static constexpr const char *method = "set_wancfg";
	enum Field { dns1, dns2, field_count };
	static constexpr auto fields = policy_rows<field_count>({ROW_TEXT(dns1), ROW_TEXT(dns2)});
};

struct TelnetSwitchSet : NoReply {
	static constexpr auto &objects = object_rows<PELORIX_OBJ_VORNA_MF>;
	static constexpr const char *method = "set_protocol_switch";
	enum Field { telnetenable, field_count };
	static constexpr auto fields = policy_rows<field_count>({ROW_INT(telnetenable)});
};

#define ACCOUNT_SET(Name, field) \
	struct Name : NoReply { \
		static constexpr auto &objects = object_rows<PELORIX_OBJ_VORNA_MF>; \
		static constexpr const char *method = "set_protocol_account"; \
		enum Field { field, field_count }; \
		static constexpr auto fields = policy_rows<field_count>({ROW_TEXT(field)}); \
	}
ACCOUNT_SET(FtpUserSet, ftp_user);
ACCOUNT_SET(FtpPasswordSet, ftp_password);
ACCOUNT_SET(TelnetUserSet, telnet_user);
ACCOUNT_SET(TelnetPasswordSet, telnet_password);
#undef ACCOUNT_SET

struct SambaUserSet : NoReply {
	static constexpr auto &objects = object_rows<PELORIX_OBJ_SAMBA>;
	static constexpr const char *method = "set";
	enum Field { username, field_count };
	static constexpr auto fields = policy_rows<field_count>({ROW_TEXT(username)});
};

struct SambaPasswordSet : NoReply {
	static constexpr auto &objects = object_rows<PELORIX_OBJ_SAMBA>;
	static constexpr const char *method = "set";
	enum Field { password, field_count };
	static constexpr auto fields = policy_rows<field_count>({ROW_TEXT(password)});
};

struct SambaSwitchSet : NoReply {
	static constexpr auto &objects = object_rows<PELORIX_OBJ_SAMBA>;
	static constexpr const char *method = "set";
	enum Field { enable, field_count };
	static constexpr auto fields = policy_rows<field_count>({ROW_INT(enable)});
};

struct LedSet : NoReply {
	static constexpr auto &objects = object_rows<PELORIX_OBJ_LEDSWITCH>;
	static constexpr const char *method = "set";
	enum Field { status, field_count };
	static constexpr auto fields = policy_rows<field_count>({ROW_TEXT(status)});
};

struct Upgrade : NoReply {
	static constexpr auto &objects = object_rows<PELORIX_OBJ_VORNA_MF>;
	static constexpr const char *method = "upgrade";
	enum Field { downurl, isreboot, field_count };
	static constexpr auto fields = policy_rows<field_count>({ROW_TEXT(downurl), ROW_TEXT(isreboot)});
};

} // namespace request

// Every request, reads first.
#define PELORIX_REQUESTS(X) \
	X(DevInfoGet) X(WanInfoGet) X(LanInfoList) X(BlacklistList) X(NeighbourList) X(RadioGet) \
	X(WifiStatusGet) X(AccessPointGet) X(LedGet) X(SambaGet) X(ProtocolSwitchGet) \
	X(ProtocolAccountGet) X(WanCfgGet) X(DevTypeGet) \
	X(WifiSwitchSet) X(WpsSwitchSet) X(AccessPointSwitchSet) X(AccessPointSet) X(RadioSet) \
	X(DeviceAccessSet) X(DeviceUpLimitSet) X(DeviceDownLimitSet) X(DeviceLimitsSet) \
	X(BlacklistAdd) X(BlacklistDeleteByMac) X(BlacklistDelete) X(PppoeSet) X(DnsSet) \
	X(TelnetSwitchSet) X(FtpUserSet) X(FtpPasswordSet) X(TelnetUserSet) X(TelnetPasswordSet) \
	X(SambaUserSet) X(SambaPasswordSet) X(SambaSwitchSet) X(LedSet) X(Upgrade)

#undef ROW_TEXT
#undef ROW_INT
#undef ROW_INT_AS

// ---- every request, checked ------------------------------------------------

#define REQUEST_SHAPE(R) request_shape_of<request::R>(#R),
inline constexpr RequestShape request_shapes[] = {PELORIX_REQUESTS(REQUEST_SHAPE)};
#undef REQUEST_SHAPE

// Whether R has its line in PELORIX_REQUESTS: only a listed request may be
// sent, so none escapes the checks that walk the table.
#define REQUEST_TYPE(R) std::is_same_v<T, request::R> ||
template <typename T> inline constexpr bool listed_request = PELORIX_REQUESTS(REQUEST_TYPE) false;
#undef REQUEST_TYPE

static_assert(requests_distinct(request_shapes), "each request declared once");
