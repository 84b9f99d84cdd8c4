// Every reply policy in one table: the list entries first, then the records.
// The access-point record uses the entry's first 7 rows; the neighbour rows
// begin with the "band" row that follows them.
#include "bridge/bridge.h"

namespace {

// blobmsg_parse takes an attribute only when its name and its type both match, so a number sent
// under the name of an S row counts as missing.
constexpr blobmsg_policy S(const char *name) { return {name, BLOBMSG_TYPE_STRING}; }
constexpr blobmsg_policy I(const char *name) { return {name, BLOBMSG_TYPE_INT32}; }

// Rows are found by position alone, so a row added or removed moves every row after it, and the
// first index of each later span must move with it. The ReplyTable policies in replies.h list the
// same names in the same order and are what parse_rows reads; keep the two in step.
constinit const blobmsg_policy policy_table[] = {
	// LanInfoEntry (0..20)
	I("idx"), S("mac"), I("connecttype"), I("usbandwidth"), I("dsbandwidth"),
	S("hostname"), I("internetaccess"), I("storageaccess"), S("ipaddr"),
	S("model"), S("band"), I("active"), I("port"), S("uploadspeed"),
	S("downloadspeed"), S("packetssent"), S("packetsreceived"), I("crcerror"),
	I("negorate"), S("bytessent"), S("bytesreceived"),
	// WifiApEntry (21..27), then the neighbour rows (28..34)
	I("hide"), S("enable"), S("ssid"), S("auth"), S("key"), S("encrypt"),
	S("bssid"),
	S("band"), S("ssid"), S("bssid"), S("networktype"), I("channel"),
	I("rssi"), S("standard"),
	// BlacklistEntry (35..37)
	I("idx"), S("name"), S("mac"),
	// DevNumReply (38..40)
	I("wired"), I("2.4G"), I("5G"),
	// DevInfoReply (41..49)
	S("mac"), S("vendor"), S("model"), S("swversion"), S("hdversion"),
	S("description"), S("sn"), S("yvni"), S("workmode"),
	// WanInfoReply (50..68)
	I("onlinetime"), S("ipaddr"), S("subnetmask"), S("gateway"), S("dns1"),
	S("dns2"), S("status"), S("ipaddr6"), S("prefix6"), S("prefixlen6"),
	S("gateway6"), S("dns61"), S("dns62"), S("status6"), S("bytessent"),
	S("bytesreceived"), S("networktype"), S("pppoename"), S("pppoepwd"),
	// WifiReply (69..74)
	I("currentchannel"), S("load"), S("txpower"), I("bandwidth"), S("enable"),
	S("mode"),
	// WifiStatusReply (75..77)
	S("wifiswitch"), S("wpsswitch"), S("mirvosync"),
	// DiagnosticsReply (78..79)
	I("cpuusage"), I("memusage"),
	// LedStatusReply (80)
	S("status"),
	// SambaReply (81..85)
	I("enable"), I("anonymous"), S("path"), S("username"), S("password"),
	// ProtocolSwitchReply (86..87)
	I("ftpenable"), I("telnetenable"),
	// ProtocolAccountReply (88..91)
	S("ftp_user"), S("ftp_password"), S("telnet_user"), S("telnet_password"),
	// WanCfgReply (92..98)
	S("server_name"), S("ac_name"), I("nat"), I("mtu"), I("connect_type"),
	S("dns1"), S("dns2"),
	// DevTypeReply (99..102)
	I("protocol"), I("os_type"), I("devtype"), S("mac"),
};

// Takes the first row and the number of rows, not the last row: span(28, 7) covers rows 28 to 34.
constexpr PolicySpan span(int first, int count) { return {policy_table + first, count}; }

} // namespace

constinit const PolicySpan laninfo_policy = span(0, 21);
// Starts where the previous span ends, 0 + 21 = 21, and the next starts at 21 + 7 = 28. The spans
// below go on the same way, with no gap or overlap.
constinit const PolicySpan wifi_ap_policy = span(21, 7);
constinit const PolicySpan neighbour_policy = span(28, 7);
constinit const PolicySpan blacklist_policy = span(35, 3);
constinit const PolicySpan devnum_policy = span(38, 3);
constinit const PolicySpan devinfo_policy = span(41, 9);
constinit const PolicySpan waninfo_policy = span(50, 19);
constinit const PolicySpan wifi_policy = span(69, 6);
constinit const PolicySpan wifi_status_policy = span(75, 3);
constinit const PolicySpan diagnostics_policy = span(78, 2);
constinit const PolicySpan ledstatus_policy = span(80, 1);
constinit const PolicySpan samba_policy = span(81, 5);
constinit const PolicySpan protocol_switch_policy = span(86, 2);
constinit const PolicySpan protocol_account_policy = span(88, 4);
constinit const PolicySpan wancfg_policy = span(92, 7);
constinit const PolicySpan devtype_policy = span(99, 4);

// The last span ends at 99 + 4 = 103, the table's size. The check counts rows only: two rows
// swapped, or a boundary moved between neighbouring spans, would still compile.
static_assert(sizeof(policy_table) / sizeof(policy_table[0]) == 103,
	      "policy spans cover the table");
