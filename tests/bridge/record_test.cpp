#include "reply.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace bridge_test;

namespace {

// The record sits between two guard blocks so a write past either end shows.
template <typename R> struct Guarded {
	unsigned char before[32];
	R record;
	unsigned char after[32];

	// Fills the whole object with 0x5a and then the record alone with fill, so the order matters:
	// the other way round the record would hold 0x5a too. Because of the memset, R has to be a
	// plain record without members that need construction. A fill of 0xee exposes fields the
	// handler leaves unwritten.
	explicit Guarded(unsigned char fill = 0)
	{
		std::memset(this, 0x5a, sizeof(*this));
		std::memset(&record, fill, sizeof(record));
	}
	// Meant to be called after the handler has run. It sees writes within 32 bytes of either end
	// of the record; one that lands further away goes unnoticed.
	bool guards_intact() const
	{
		for (unsigned char c : before)
			if (c != 0x5a)
				return false;
		for (unsigned char c : after)
			if (c != 0x5a)
				return false;
		return true;
	}
};

// Compares padding and the bytes behind each text's terminator as well, so it is true only when
// the handler has replaced the whole record and not just the fields it found.
template <typename R> bool same_bytes(const R &a, const R &b)
{
	return std::memcmp(&a, &b, sizeof(R)) == 0;
}

TEST(DevInfo, OnlySnGivenLeavesTheRestEmpty)
{
	Reply r;
	r.table("dralod.devinfo", {{"sn", "SN1"}});
	// Starting from 0xee, the texts missing from the reply have to be emptied by the handler; with
	// the default fill of 0 they would look empty even if it never touched them.
	Guarded<DevInfoReply> g(0xee);
	deliver(receive_devinfo_message, "dralod.devinfo", r.msg(), &g.record);
	DevInfoReply want = {};
	std::strcpy(want.sn, "SN1");
	EXPECT_TRUE(same_bytes(g.record, want));
}

TEST(DevInfo, TextsAreCutToTheirWidth)
{
	const std::string huge(5000, 'w');
	Reply r;
	// model and workmode keep 7 characters plus the terminator, mac keeps 31: the 12 letters
	// ABCDEFGHIJKL end as ABCDEFG. The 5000-character texts make a copy without a bound likely to
	// reach the guards.
	r.table("dralod.devinfo", {{"model", "ABCDEFGHIJKL"}, {"workmode", huge}, {"mac", huge}});
	Guarded<DevInfoReply> g;
	deliver(receive_devinfo_message, "dralod.devinfo", r.msg(), &g.record);
	EXPECT_STREQ(g.record.model, "ABCDEFG");
	EXPECT_EQ(std::string(g.record.workmode), huge.substr(0, 7));
	EXPECT_EQ(std::string(g.record.mac), huge.substr(0, 31));
	EXPECT_TRUE(g.guards_intact());
}

// One reply of an object table and what its record holds after it.
struct RecordCase {
	const char *what;
	pelorix_data_handler handler;
	const char *object;
	Fields reply;
	size_t size;
	std::function<void(const void *)> check;
	unsigned char fill;
};

template <typename R, typename Check>
RecordCase record_case(const char *what, pelorix_data_handler handler, const char *object, Fields reply,
		       Check check, unsigned char fill = 0)
{
	return {what,        handler,
		object,      std::move(reply),
		sizeof(R),   [check](const void *p) { check(*static_cast<const R *>(p)); },
		fill};
}

// Each record between two guard blocks, so a write past either end shows.
TEST(Records, FieldsFromTheObjectTable)
{
	const RecordCase cases[] = {
		record_case<DevInfoReply>(
			"device info, every field", receive_devinfo_message, "dralod.devinfo",
			{{"mac", "00:1a:2b:3c:4d:5e"}, {"vendor", "Pelorix"}, {"model", "PX100"},
			 {"swversion", "V1.2.3"}, {"hdversion", "HW2"}, {"description", "home router"},
			 {"sn", "SN12345"}, {"yvni", "YV-77"}, {"workmode", "route"}},
			[](const DevInfoReply &d) {
				EXPECT_STREQ(d.mac, "00:1a:2b:3c:4d:5e");
				EXPECT_STREQ(d.vendor, "Pelorix");
				EXPECT_STREQ(d.model, "PX100");
				EXPECT_STREQ(d.swversion, "V1.2.3");
				EXPECT_STREQ(d.hdversion, "HW2");
				EXPECT_STREQ(d.description, "home router");
				EXPECT_STREQ(d.sn, "SN12345");
				EXPECT_STREQ(d.yvni, "YV-77");
				EXPECT_STREQ(d.workmode, "route");
			}),
		record_case<WanInfoReply>(
			"WAN info, every field", receive_waninfo_message, "dralod.waninfo",
			{{"onlinetime", 3600}, {"ipaddr", "10.0.0.2"}, {"subnetmask", "255.255.255.0"},
			 {"gateway", "10.0.0.1"}, {"dns1", "8.8.8.8"}, {"dns2", "8.8.4.4"},
			 {"status", "up"}, {"ipaddr6", "2001:db8::2"}, {"prefix6", "2001:db8::"},
			 {"prefixlen6", "64"}, {"gateway6", "fe80::1"}, {"dns61", "2001:4860::8888"},
			 {"dns62", "2001:4860::8844"}, {"status6", "down"}, {"bytessent", "123456789"},
			 {"bytesreceived", "987654321"}, {"networktype", "pppoe"},
			 {"pppoename", "user1"}, {"pppoepwd", "secret"}},
			[](const WanInfoReply &w) {
				EXPECT_EQ(w.onlinetime, 3600);
				EXPECT_STREQ(w.ipaddr, "10.0.0.2");
				EXPECT_STREQ(w.subnetmask, "255.255.255.0");
				EXPECT_STREQ(w.gateway, "10.0.0.1");
				EXPECT_STREQ(w.dns1, "8.8.8.8");
				EXPECT_STREQ(w.dns2, "8.8.4.4");
				EXPECT_STREQ(w.status, "up");
				EXPECT_STREQ(w.ipaddr6, "2001:db8::2");
				EXPECT_STREQ(w.prefix6, "2001:db8::");
				EXPECT_STREQ(w.prefixlen6, "64");
				EXPECT_STREQ(w.gateway6, "fe80::1");
				EXPECT_STREQ(w.dns61, "2001:4860::8888");
				EXPECT_STREQ(w.dns62, "2001:4860::8844");
				EXPECT_STREQ(w.status6, "down");
				EXPECT_STREQ(w.bytessent, "123456789");
				EXPECT_STREQ(w.bytesreceived, "987654321");
				EXPECT_STREQ(w.networktype, "pppoe");
				EXPECT_STREQ(w.pppoename, "user1");
				EXPECT_STREQ(w.pppoepwd, "secret");
			}),
		record_case<WifiReply>(
			"radio, the current channel fills two fields", receive_wifi_message, "dralod.wifi.2",
			{{"currentchannel", 149}, {"load", "30%"}, {"txpower", "100"}, {"bandwidth", 80},
			 {"enable", "1"}, {"mode", "11ac"}},
			[](const WifiReply &w) {
				EXPECT_EQ(w.channel, 149);
				EXPECT_EQ(w.currentchannel, 149);
				EXPECT_STREQ(w.txpower, "100");
				EXPECT_EQ(w.bandwidth, 80);
				EXPECT_STREQ(w.enable, "1");
				EXPECT_STREQ(w.load, "30%");
				EXPECT_STREQ(w.mode, "11ac");
			}),
		record_case<WifiApIndexReply>(
			"access point, hide sent as a text counts as missing", receive_wifi_ap_index_message,
			"dralod.wifi.1.ap.1",
			{{"hide", "1"}, {"enable", "1"}, {"ssid", "home"}, {"auth", "WPA2PSK"}, {"key", "k3y"},
			 {"encrypt", "AES"}, {"bssid", "00:11:22:33:44:55"}},
			[](const WifiApIndexReply &a) {
				EXPECT_EQ(a.hide, 0);
				EXPECT_STREQ(a.enable, "1");
				EXPECT_STREQ(a.ssid, "home");
				EXPECT_STREQ(a.auth, "WPA2PSK");
				EXPECT_STREQ(a.key, "k3y");
				EXPECT_STREQ(a.encrypt, "AES");
				EXPECT_STREQ(a.bssid, "00:11:22:33:44:55");
			},
			0xee),
		record_case<ProtocolAccountReply>(
			"accounts, the record's order differs from the reply's",
			receive_mf_protocol_account_message, "dralod.vorna.mf",
			{{"ftp_user", "fu"}, {"ftp_password", "fp"}, {"telnet_user", "tu"}, {"telnet_password", "tp"}},
			[](const ProtocolAccountReply &a) {
				EXPECT_STREQ(a.ftp_user, "fu");
				EXPECT_STREQ(a.telnet_user, "tu");
				EXPECT_STREQ(a.ftp_password, "fp");
				EXPECT_STREQ(a.telnet_password, "tp");
			}),
		record_case<WanCfgReply>(
			"WAN settings, five of seven fields kept", receive_mf_wancfg_message, "dralod.vorna.mf",
			{{"server_name", "isp"}, {"ac_name", "ac1"}, {"nat", 1}, {"mtu", 1492}, {"connect_type", 2},
			 {"dns1", "1.1.1.1"}, {"dns2", "9.9.9.9"}},
			[](const WanCfgReply &c) {
				EXPECT_STREQ(c.server_name, "isp");
				EXPECT_STREQ(c.ac_name, "ac1");
				EXPECT_EQ(c.nat, 1);
				EXPECT_EQ(c.mtu, 1492);
				EXPECT_EQ(c.connect_type, 2);
			}),
		record_case<WifiStatusReply>(
			"Wi-Fi switches", receive_wifi_status_message, "dralod.wifi",
			{{"wifiswitch", "on"}, {"wpsswitch", "off"}, {"mirvosync", "1"}},
			[](const WifiStatusReply &w) {
				EXPECT_STREQ(w.wifiswitch, "on");
				EXPECT_STREQ(w.wpsswitch, "off");
				EXPECT_STREQ(w.mirvosync, "1");
			}),
		record_case<DiagnosticsReply>("diagnostics", receive_diagnostics_message, "dralod.diag",
					      {{"cpuusage", 42}, {"memusage", -3}},
					      [](const DiagnosticsReply &d) {
						      EXPECT_EQ(d.cpuusage, 42);
						      EXPECT_EQ(d.memusage, -3);
					      }),
		record_case<LedStatusReply>("LED", receive_ledstatus_message, "dralod.ledswitch", {{"status", "on"}},
					    [](const LedStatusReply &l) { EXPECT_STREQ(l.status, "on"); }),
		record_case<SambaReply>(
			"file sharing", receive_samba_message, "dralod.usb.samba",
			{{"enable", 1}, {"anonymous", 0}, {"path", "/mnt/usb"}, {"username", "admin"}, {"password", "pw"}},
			[](const SambaReply &s) {
				EXPECT_EQ(s.enable, 1);
				EXPECT_EQ(s.anonymous, 0);
				EXPECT_STREQ(s.path, "/mnt/usb");
				EXPECT_STREQ(s.username, "admin");
				EXPECT_STREQ(s.password, "pw");
			}),
		record_case<ProtocolSwitchReply>("protocol switches", receive_mf_protocol_switch_message,
						 "dralod.vorna.mf", {{"ftpenable", 1}, {"telnetenable", 1}},
						 [](const ProtocolSwitchReply &p) {
							 EXPECT_EQ(p.ftpenable, 1);
							 EXPECT_EQ(p.telnetenable, 1);
						 }),
		record_case<DevNumReply>("device counts", receive_devnum_message, "dralod.devnum",
					 {{"wired", 2}, {"2.4G", 5}, {"5G", 3}},
					 [](const DevNumReply &n) {
						 EXPECT_EQ(n.wired, 2);
						 EXPECT_EQ(n.wifi_2g, 5);
						 EXPECT_EQ(n.wifi_5g, 3);
					 }),
	};
	constexpr size_t guard = 32;
	for (const RecordCase &c : cases) {
		SCOPED_TRACE(c.what);
		std::vector<unsigned char> bytes(guard + c.size + guard, 0x5a);
		std::memset(bytes.data() + guard, c.fill, c.size);
		Reply r;
		r.table(c.object, c.reply);
		deliver(c.handler, c.object, r.msg(), bytes.data() + guard);
		c.check(bytes.data() + guard);
		EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + guard),
			  std::vector<unsigned char>(guard, 0x5a));
		EXPECT_EQ(std::vector<unsigned char>(bytes.end() - guard, bytes.end()),
			  std::vector<unsigned char>(guard, 0x5a));
	}
}

TEST(DevType, FieldsComeFromTheTopLevelOnly)
{
	{
		Reply r;
		// Inside the object's table these fields are not looked at: the 1, 4 and 1 sent here give
		// way to the defaults 0, 2 and 7.
		r.table("dralod.vorna.mf", {{"protocol", 1}, {"os_type", 4}, {"devtype", 1}});
		DevTypeReply t = {};
		deliver(receive_devtype_message, "dralod.vorna.mf", r.msg(), &t);
		EXPECT_EQ(t.protocol, 0);
		EXPECT_EQ(t.os_type, 2);
		EXPECT_EQ(t.devtype, 7);
	}
	{
		Reply r;
		// The same names at the top level are taken. The values 1, 4 and 3 all differ from the
		// defaults, so a handler that ignored them would be caught.
		r.fields({{"protocol", 1}, {"os_type", 4}, {"devtype", 3}, {"mac", "aa:bb"}});
		DevTypeReply t = {};
		deliver(receive_devtype_message, "dralod.vorna.mf", r.msg(), &t);
		EXPECT_EQ(t.protocol, 1);
		EXPECT_EQ(t.os_type, 4);
		EXPECT_EQ(t.devtype, 3);
	}
}

// A reply without the object's table, or with every field of the wrong type,
// replaces the whole record with its defaults.
struct DefaultCase {
	const char *name;
	pelorix_data_handler handler;
	const char *object;
	// Lets the test treat each record type as a plain run of bytes of this length.
	size_t size;
	// Patches the non-zero defaults into a record of zeros. It is left empty where zeros are the
	// whole expectation, and must be tested before the call, since calling an empty std::function
	// throws.
	std::function<void(unsigned char *)> defaults;
};

// Copies the bytes instead of writing through an int32_t pointer, because rec is the start of a
// plain byte array.
void integer_at(unsigned char *rec, size_t offset, int32_t v)
{
	std::memcpy(rec + offset, &v, sizeof(v));
}

// The object name is used on both sides, in the request and as the name of the reply's table. A
// row needs a lambda only if some field defaults to something other than 0 or an empty text: three
// numbers in wifi default to 1, and devtype has a 2 and a 7.
const DefaultCase default_cases[] = {
	{"devinfo", receive_devinfo_message, "dralod.devinfo", sizeof(DevInfoReply), {}},
	{"waninfo", receive_waninfo_message, "dralod.waninfo", sizeof(WanInfoReply), {}},
	{"wifi", receive_wifi_message, "dralod.wifi.1", sizeof(WifiReply),
	 [](unsigned char *r) {
		 integer_at(r, offsetof(WifiReply, channel), 1);
		 integer_at(r, offsetof(WifiReply, currentchannel), 1);
		 integer_at(r, offsetof(WifiReply, bandwidth), 1);
	 }},
	{"wifi_status", receive_wifi_status_message, "dralod.wifi", sizeof(WifiStatusReply), {}},
	{"wifi_ap_index", receive_wifi_ap_index_message, "dralod.wifi.2.ap.4",
	 sizeof(WifiApIndexReply), {}},
	{"diagnostics", receive_diagnostics_message, "dralod", sizeof(DiagnosticsReply), {}},
	{"ledstatus", receive_ledstatus_message, "dralod.ledswitch", sizeof(LedStatusReply), {}},
	{"samba", receive_samba_message, "dralod.usb.samba", sizeof(SambaReply), {}},
	{"protocol_switch", receive_mf_protocol_switch_message, "dralod.vorna.mf",
	 sizeof(ProtocolSwitchReply), {}},
	{"protocol_account", receive_mf_protocol_account_message, "dralod.vorna.mf",
	 sizeof(ProtocolAccountReply), {}},
	{"wancfg", receive_mf_wancfg_message, "dralod.vorna.mf", sizeof(WanCfgReply), {}},
	{"devtype", receive_devtype_message, "dralod.vorna.mf", sizeof(DevTypeReply),
	 [](unsigned char *r) {
		 integer_at(r, offsetof(DevTypeReply, os_type), 2);
		 integer_at(r, offsetof(DevTypeReply, devtype), 7);
	 }},
	{"devnum", receive_devnum_message, "dralod", sizeof(DevNumReply), {}},
};

// Every field name the records know, with the other type: texts as numbers,
// numbers as texts. "enable" is a text in some records and a number in
// SambaReply, so each case adds it itself.
const Fields wrong_types = {
	{"mac", 5}, {"vendor", 5}, {"model", 5}, {"swversion", 5}, {"hdversion", 5},
	{"description", 5}, {"sn", 5}, {"yvni", 5}, {"workmode", 5}, {"onlinetime", "5"},
	{"ipaddr", 5}, {"subnetmask", 5}, {"gateway", 5}, {"dns1", 5}, {"dns2", 5},
	{"status", 5}, {"ipaddr6", 5}, {"prefix6", 5}, {"prefixlen6", 5}, {"gateway6", 5},
	{"dns61", 5}, {"dns62", 5}, {"status6", 5}, {"bytessent", 5}, {"bytesreceived", 5},
	{"networktype", 5}, {"pppoename", 5}, {"pppoepwd", 5}, {"currentchannel", "5"},
	{"load", 5}, {"txpower", 5}, {"bandwidth", "5"}, {"mode", 5},
	{"wifiswitch", 5}, {"wpsswitch", 5}, {"mirvosync", 5}, {"hide", "5"}, {"ssid", 5},
	{"auth", 5}, {"key", 5}, {"encrypt", 5}, {"bssid", 5}, {"cpuusage", "5"},
	{"memusage", "5"}, {"anonymous", "5"}, {"path", 5}, {"username", 5},
	{"password", 5}, {"ftpenable", "5"}, {"telnetenable", "5"}, {"ftp_user", 5},
	{"ftp_password", 5}, {"telnet_user", 5}, {"telnet_password", 5},
	{"server_name", 5}, {"ac_name", 5}, {"nat", "5"}, {"mtu", "5"},
	{"connect_type", "5"}, {"protocol", "5"}, {"os_type", "5"}, {"devtype", "5"},
	{"wired", "5"}, {"2.4G", "5"}, {"5G", "5"},
};

TEST(Defaults, EveryFieldIsWrittenWhenTheReplyLacksIt)
{
	for (const DefaultCase &c : default_cases) {
		SCOPED_TRACE(c.name);
		// The exact bytes the record must end with: zeros, with the row's own defaults laid over
		// them.
		std::vector<unsigned char> want(c.size, 0);
		if (c.defaults)
			c.defaults(want.data());
		// A copy, because the type that is wrong for enable depends on the handler: SambaReply
		// wants a number and gets a text, the others get a number. Where a record has no enable,
		// the extra field must simply have no effect.
		Fields wrong = wrong_types;
		if (c.handler == receive_samba_message)
			wrong.push_back({"enable", "1"});
		else
			wrong.push_back({"enable", 1});

		// Five ways to end up with defaults: nothing in the reply, no table of the right name, a
		// table without members, members of the wrong type, and those same members outside the
		// table. The devtype handler reads the top level, so only the last one puts mistyped
		// fields where it looks.
		struct {
			const char *what;
			std::function<void(Reply &)> build;
		} replies[] = {
			{"empty reply", [](Reply &) {}},
			{"table under another name",
			 [&](Reply &r) { r.table("dralod.other", {{"sn", "x"}, {"status", "on"}}); }},
			{"empty table", [&](Reply &r) { r.table(c.object, {}); }},
			{"wrong types", [&](Reply &r) { r.table(c.object, wrong); }},
			{"wrong types at the top level", [&](Reply &r) { r.fields(wrong); }},
		};
		for (auto &reply : replies) {
			SCOPED_TRACE(reply.what);
			// A fresh Reply for each step, since its methods only append to what is already there.
			Reply r;
			reply.build(r);
			// Any byte the handler skips stays 0xee and differs from want, padding included.
			std::vector<unsigned char> rec(c.size, 0xee);
			deliver(c.handler, c.object, r.msg(), rec.data());
			EXPECT_EQ(rec, want);
		}
	}
}

struct TraceCase {
	pelorix_data_handler handler;
	const char *name;
	// The number printed by each failed check: no libubus request or no message, no context or
	// destination, and no object name to look up. Within each row they rise in that order.
	int no_reply, no_dest, no_lookup;
};

// The numbers are part of the expected text, so a handler whose trace changes needs its row
// changed too. The last four handlers, from laninfo on, have no row in default_cases and are
// checked here only for missing pieces.
const TraceCase trace_cases[] = {
	{receive_devnum_message, "receive_devnum_message", 763, 773, 782},
	{receive_devinfo_message, "receive_devinfo_message", 799, 809, 818},
	{receive_waninfo_message, "receive_waninfo_message", 841, 851, 860},
	{receive_wifi_message, "receive_wifi_message", 894, 904, 913},
	{receive_wifi_status_message, "receive_wifi_status_message", 934, 944, 953},
	{receive_wifi_ap_index_message, "receive_wifi_ap_index_message", 1002, 1012, 1021},
	{receive_diagnostics_message, "receive_diagnostics_message", 1041, 1051, 1060},
	{receive_ledstatus_message, "receive_ledstatus_message", 1076, 1086, 1095},
	{receive_samba_message, "receive_samba_message", 1110, 1120, 1129},
	{receive_mf_protocol_switch_message, "receive_mf_protocol_switch_message", 1212, 1222, 1231},
	{receive_mf_protocol_account_message, "receive_mf_protocol_account_message", 1247, 1257, 1266},
	{receive_mf_wancfg_message, "receive_mf_wancfg_message", 1284, 1294, 1303},
	{receive_devtype_message, "receive_devtype_message", 1322, 1332, 1341},
	{receive_laninfo_message, "receive_laninfo_message", 727, 735, 749},
	{receive_wifi_ap_message, "receive_wifi_ap_message", 970, 980, 988},
	{receive_neighbourinfo_message, "receive_neighbourinfo_message", 1148, 1158, 1166},
	{receive_blacklist_message, "receive_blacklist_message", 1180, 1190, 1198},
};

// For 763 and receive_devnum_message this gives "Router_ubus(763)-<receive_devnum_message>", a
// newline and "get ubus id error", with no newline at the end.
std::string trace_line(int num, const char *name)
{
	return "Router_ubus(" + std::to_string(num) + ")-<" + name + ">\nget ubus id error";
}

// Each way of handing a handler nothing to work on prints its own trace and
// leaves the destination as it was.
TEST(HandlerTraces, MissingPiecesAreReportedAndNothingIsWritten)
{
	for (const TraceCase &c : trace_cases) {
		SCOPED_TRACE(c.name);
		Reply r;
		r.table("dralod.x", {{"sn", "x"}});
		// One raw block serves as destination for all handlers; none of the calls below may write
		// to it.
		unsigned char dest[1024];
		std::memset(dest, 0xee, sizeof(dest));
		UbusRequest request = {};
		request.obj_name = "dralod.x";
		ReplyContext reply = {&request, dest};
		ubus_request req = {};
		req.priv = &reply;

		struct Step {
			const char *what;
			ubus_request *req;
			blob_attr *msg;
			// Takes away one piece just before the call. The lambdas capture by reference, so they
			// change the request, context and req that the handler is about to see.
			std::function<void()> setup;
			std::string out;
		} steps[] = {
			{"no libubus request", nullptr, r.msg(), [] {}, trace_line(c.no_reply, c.name)},
			{"no message", &req, nullptr, [] {}, trace_line(c.no_reply, c.name)},
			{"no context", &req, r.msg(), [&] { req.priv = nullptr; },
			 trace_line(c.no_dest, c.name)},
			{"no destination", &req, r.msg(), [&] { reply.dest = nullptr; },
			 trace_line(c.no_dest, c.name)},
			{"no object name", &req, r.msg(), [&] { request.obj_name = nullptr; },
			 trace_line(c.no_lookup, c.name)},
		};
		for (Step &s : steps) {
			SCOPED_TRACE(s.what);
			// Puts back whatever the step before took away. Without this, the null priv of "no
			// context" would still be there at "no object name", which would then print the
			// no_dest number instead of no_lookup.
			req.priv = &reply;
			reply = {&request, dest};
			request.obj_name = "dralod.x";
			s.setup();
			Output o = capture([&] { c.handler(s.req, 2, s.msg); });
			EXPECT_EQ(o.out, s.out);
			EXPECT_EQ(o.err, "");
		}
		// A context without its request: traced, except for the laninfo list.
		reply = {nullptr, dest};
		req.priv = &reply;
		Output o = capture([&] { c.handler(&req, 2, r.msg()); });
		bool quiet = c.handler == receive_laninfo_message;
		EXPECT_EQ(o.out, quiet ? "" : trace_line(c.no_dest, c.name));
		// dest was filled once before the steps, so this single check covers all six calls of the
		// handler. ASSERT ends the test at the first changed byte rather than reporting up to 1024
		// of them.
		for (unsigned char b : dest)
			ASSERT_EQ(b, 0xee);
	}
}

TEST(Accessors, TableLookup)
{
	Reply r;
	// Three entries share one name: a text, which the lookup must pass over, and two tables, of
	// which it must return the first.
	r.fields({{"dralod.devinfo", "not a table"}});
	r.table("dralod.devinfo", {{"sn", "x"}});
	r.table("dralod.devinfo", {{"sn", "second"}});
	blob_attr *t = reinterpret_cast<blob_attr *>(1);
	EXPECT_EQ(get_blobmsg_tabe("dralod.devinfo", r.msg(), &t), 0);
	ASSERT_NE(t, nullptr);
	EXPECT_EQ(blobmsg_type(t), BLOBMSG_TYPE_TABLE);
	blob_attr *sn = nullptr;
	const blobmsg_policy p = {"sn", BLOBMSG_TYPE_STRING};
	// A table attribute begins with its own name, so its members start at blobmsg_data. The
	// top-level message has no name in front and is parsed from blob_data in the next test.
	blobmsg_parse(&p, 1, &sn, blobmsg_data(t), blobmsg_data_len(t));
	EXPECT_STREQ(get_blobmsg_string(sn, "none"), "x"); // the first table wins

	// t still points at the table found above, so the null proves that a miss clears it. A miss
	// also returns 0; the 1 is for a null argument, so a caller has to look at t to know whether
	// there was a table.
	EXPECT_EQ(get_blobmsg_tabe("dralod.waninfo", r.msg(), &t), 0);
	EXPECT_EQ(t, nullptr);
	EXPECT_EQ(get_blobmsg_tabe(nullptr, r.msg(), &t), 1);
	EXPECT_EQ(get_blobmsg_tabe("x", nullptr, &t), 1);
	EXPECT_EQ(get_blobmsg_tabe("x", r.msg(), nullptr), 1);
}

TEST(Accessors, ValuesAndFallbacks)
{
	Reply r;
	r.fields({{"n", -70}, {"s", "text"}});
	const blobmsg_policy p[] = {{"n", BLOBMSG_TYPE_INT32}, {"s", BLOBMSG_TYPE_STRING}};
	blob_attr *tb[2];
	// Entries of tb follow the order of the policy, so tb[0] is n and tb[1] is s.
	blobmsg_parse(p, 2, tb, blob_data(r.msg()), blob_len(r.msg()));
	EXPECT_EQ(get_blobmsg_int(tb[0], 9), -70);
	// blobmsg_parse leaves null for a field that is absent or of another type; the helper then
	// returns the caller's fallback.
	EXPECT_EQ(get_blobmsg_int(nullptr, 9), 9);
	EXPECT_STREQ(get_blobmsg_string(tb[1], "d"), "text");
	EXPECT_STREQ(get_blobmsg_string(nullptr, "d"), "d");
}

} // namespace
