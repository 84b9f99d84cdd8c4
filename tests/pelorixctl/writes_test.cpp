// pelorixctl's writes never send what it did not read: a read fed back,
// masks, stale twins, read-only fields, reads that lack a field, two
// writers at once, NUL bytes, MACs in every form.
#include "run_ctl.h"

#include "support/sim.h"

#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <memory>
#include <sstream>
#include <thread>

namespace {

using ctltest::run_ctl;
using Args = std::vector<std::string>;
using Json = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

class Writes : public testing::Test {
protected:
	void SetUp() override { sim::reset(); }
};

std::string printed(const cJSON *j)
{
	std::unique_ptr<char, decltype(&cJSON_free)> text(cJSON_PrintUnformatted(j), cJSON_free);
	return text ? text.get() : "";
}

// The record a getter prints with --json, as the JSON object text.
std::string read_json(const Args &getter, const char *member, bool secrets)
{
	Args args = {"--json", "-q"};
	if (secrets)
		args.push_back("--show-secrets");
	args.insert(args.end(), getter.begin(), getter.end());
	ctltest::Run r = run_ctl(args);
	EXPECT_EQ(r.exit_code, 0) << getter[0] << "\n" << r.err;
	Json root(cJSON_Parse(r.out.c_str()), cJSON_Delete);
	const cJSON *record = cJSON_GetObjectItemCaseSensitive(root.get(), member);
	EXPECT_NE(record, nullptr) << r.out;
	return record ? printed(record) : "";
}

// The record with one member set to a JSON value.
std::string edited(const std::string &record, const char *name, const char *value)
{
	Json j(cJSON_Parse(record.c_str()), cJSON_Delete);
	cJSON_ReplaceItemInObjectCaseSensitive(j.get(), name, cJSON_Parse(value));
	return printed(j.get());
}

std::vector<sim::Request> writes_received()
{
	std::vector<sim::Request> out;
	for (const sim::Request &q : sim::requests())
		if (q.method == "set" || q.method == "add" || q.method == "delete" || q.method.starts_with("set_"))
			out.push_back(q);
	return out;
}

// The lines of the daemon's state that differ from before, "" when none.
std::string changed_lines(const std::string &before, const std::string &after)
{
	std::istringstream a(before), b(after);
	std::string x, y, out;
	for (;;) {
		bool more_a = bool(std::getline(a, x)), more_b = bool(std::getline(b, y));
		if (!more_a && !more_b)
			return out;
		if (!more_a || !more_b || x != y)
			out += "- " + (more_a ? x : "") + "\n+ " + (more_b ? y : "") + "\n";
	}
}

// The field names a record's JSON holds, twins included.
std::vector<std::string> member_names(const std::string &record)
{
	std::vector<std::string> names;
	Json j(cJSON_Parse(record.c_str()), cJSON_Delete);
	for (const cJSON *m = j ? j->child : nullptr; m; m = m->next)
		names.push_back(m->string);
	return names;
}

// Every record setter, fed its getter's --json output unchanged (secrets
// masked or shown), either writes nothing, as nothing changes, or is
// refused naming a field; the daemon is left as it was. The same record
// with one field changed writes back exactly what was read besides it.
TEST_F(Writes, AReadFedBackIsWrittenAsReadOrRefusedNamingAField)
{
	const struct {
		Args getter;
		const char *member;
		const char *setter;
		const char *index; // the setter's index argument after the record, if any
	} cases[] = {
		{{"get_wlan_cfg", "1"}, "cfg", "set_ssid_cfg", nullptr},
		{{"get_wlan_cfg", "2"}, "cfg", "set_ssid_cfg", nullptr},
		{{"get_wlan_cfg", "3"}, "cfg", "set_ssid_cfg", nullptr},
		{{"get_wlan_cfg", "4"}, "cfg", "set_ssid_cfg", nullptr},
		{{"get_wlan_cfg", "1"}, "cfg", "wifi_master_set", "1"},
		{{"get_wlan_cfg", "3"}, "cfg", "wifi_master_set", "3"},
		{{"get_wlan_cfg", "2"}, "cfg", "set_ssid_guest_cfg", "2"},
		{{"get_wlan_cfg", "4"}, "cfg", "set_ssid_guest_cfg", "4"},
		{{"get_dev_cfg", "5e:11:a0:3b:7c:01"}, "dev", "set_dev_access_control", nullptr},
		{{"get_dev_cfg", "5e:11:a0:3b:7c:08"}, "dev", "set_dev_access_control", nullptr},
		{{"get_dev_cfg", "5e:11:a0:3b:7c:01"}, "dev", "set_dev_access_control_x", nullptr},
		{{"get_dev_cfg", "5e:11:a0:3b:7c:08"}, "dev", "set_dev_access_control_x", nullptr},
	};
	int written = 0;
	for (const auto &c : cases)
		for (bool secrets : {false, true}) {
			sim::reset();
			std::string what = std::string(c.setter) + " " + c.getter[1] + (secrets ? " shown" : " masked");
			std::string record = read_json(c.getter, c.member, secrets);
			std::string state = sim::state();
			Args set = {"--yes", c.setter, record};
			if (c.index)
				set.push_back(c.index);
			ctltest::Run r = run_ctl(set);
			EXPECT_EQ(changed_lines(state, sim::state()), "") << what;
			EXPECT_TRUE(writes_received().empty()) << what;
			if (r.exit_code == 0) {
				written++;
				EXPECT_EQ(r.out, "") << what;
				EXPECT_EQ(r.err, "pelorixctl: " + std::string(c.setter) + ": nothing to change: every field given is "
						 "what " + c.getter[0] + " " + c.getter[1] + " reads; nothing written (--replace writes it "
						 "as given)\n") << what;
				EXPECT_EQ(read_json(c.getter, c.member, secrets), record) << what;
				continue;
			}
			EXPECT_EQ(r.exit_code, 2) << what << "\n" << r.err;
			bool named = false;
			for (const std::string &field : member_names(record))
				named = named || r.err.starts_with("pelorixctl: " + std::string(c.setter) + ": " + field + ": ");
			EXPECT_TRUE(named) << what << "\n" << r.err;
		}
	EXPECT_GT(written, 0);
}

// The mask a read prints for a secret is never written as the secret.
TEST_F(Writes, AMaskedKeyFedBackIsRefused)
{
	std::string record = edited(read_json({"get_wlan_cfg", "1"}, "cfg", false), "ssid", "\"Changed-net\"");
	Json j(cJSON_Parse(record.c_str()), cJSON_Delete);
	cJSON_DeleteItemFromObjectCaseSensitive(j.get(), "txpower");
	ctltest::Run r = run_ctl({"set_ssid_cfg", printed(j.get())});
	EXPECT_EQ(r.exit_code, 2);
	EXPECT_EQ(r.err.rfind("pelorixctl: set_ssid_cfg: key: the secret itself, not the mask a read prints "
			      "(--show-secrets prints it; left out, the current one is kept), got ********\n", 0), 0u)
		<< r.err;
	EXPECT_TRUE(writes_received().empty());
	EXPECT_NE(read_json({"get_wlan_cfg", "1"}, "cfg", true).find("\"key\":\"tidal-heron-42\""), std::string::npos);

	// So is a password's, copied from a read.
	for (const Args &call : {Args{"set_router_pppoe_conf", "kv731@isp", "********"},
				 Args{"set_telnet_password", "********"}}) {
		ctltest::Run p = run_ctl(call);
		EXPECT_EQ(p.exit_code, 2) << call[0];
		EXPECT_NE(p.err.find(call[0] + ": PASSWORD: the secret itself, not the mask a read prints"), std::string::npos)
			<< p.err;
	}
	EXPECT_TRUE(writes_received().empty());
}

// An edited number wins only when its NAME_name twin agrees: a twin left
// as the read printed it is refused, never quietly preferred.
TEST_F(Writes, AStaleNameTwinIsRefused)
{
	const struct {
		Args call;
		const char *err;
	} cases[] = {
		{{"set_dev_access_control",
		  edited(read_json({"get_dev_cfg", "5e:11:a0:3b:7c:01"}, "dev", false), "access", "0")},
		 "pelorixctl: set_dev_access_control: access_name: what access gives (0), or left out, got on\n"},
		{{"set_ssid_cfg", R"({"index":2,"enable":1,"enable_name":"off"})"},
		 "pelorixctl: set_ssid_cfg: enable_name: what enable gives (1), or left out, got off\n"},
		{{"set_ssid_cfg", R"({"index":2,"ssid":"Cafe","ssid_hex":"4361666521"})"},
		 "pelorixctl: set_ssid_cfg: ssid_hex: what ssid gives (Cafe), or left out, got 4361666521\n"},
		{{"set_ssid_cfg", "index=2", "enable=1", "enable_name=off"},
		 "pelorixctl: set_ssid_cfg: enable_name: what enable gives (1), or left out, got off\n"},
	};
	for (const auto &c : cases) {
		ctltest::Run r = run_ctl(c.call);
		EXPECT_EQ(r.exit_code, 2) << c.err;
		EXPECT_EQ(r.err.substr(0, r.err.find("usage:")), c.err);
	}
	EXPECT_TRUE(writes_received().empty());
	// A twin that agrees stands for its member.
	ctltest::Run r = run_ctl({"set_ssid_cfg", R"({"index":2,"enable":0,"enable_name":"off"})"});
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_NE(read_json({"get_wlan_cfg", "2"}, "cfg", false).find("\"enable\":0"), std::string::npos);
}

// A field the setter only reads is refused unless it says what was read.
TEST_F(Writes, ReadOnlyFieldsMustSayWhatWasRead)
{
	const struct {
		Args call;
		const char *err;
	} cases[] = {
		{{"set_ssid_cfg", "index=1", "band=1"},
		 "pelorixctl: set_ssid_cfg: band: only read, never written by set_ssid_cfg: what get_wlan_cfg reads, or left "
		 "out, got 1\n"},
		{{"set_ssid_cfg", "index=1", "ipaddr=10.0.0.1", "netmask=255.0.0.0"}, "pelorixctl: set_ssid_cfg: ipaddr: only read"},
		{{"set_ssid_cfg", "index=1", "bssid=02:00:00:00:00:01"}, "pelorixctl: set_ssid_cfg: bssid: only read"},
		// A guest network's channel is its radio's, which set_ssid_cfg leaves.
		{{"set_ssid_cfg", "index=2", "channel=11"}, "pelorixctl: set_ssid_cfg: channel: only read"},
		{{"set_ssid_guest_cfg", "ssid=Visitors", "channel=11", "2"}, "pelorixctl: set_ssid_guest_cfg: channel: only read"},
		{{"set_dev_access_control", "mac=5e:11:a0:3b:7c:01", "devtype=2"},
		 "pelorixctl: set_dev_access_control: devtype: only read"},
		{{"set_dev_access_control_x", "mac=5e:11:a0:3b:7c:01", "access=0"},
		 "pelorixctl: set_dev_access_control_x: access: only read"},
		{{"--replace", "set_ssid_cfg", "index=1", "ssid=Home", "band=0"},
		 "pelorixctl: set_ssid_cfg: band: only read, never written by set_ssid_cfg (without --replace it may repeat "
		 "what get_wlan_cfg reads), got 0\n"},
	};
	for (const auto &c : cases) {
		ctltest::Run r = run_ctl(c.call);
		EXPECT_EQ(r.exit_code, 2) << c.err;
		EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
	}
	EXPECT_TRUE(writes_received().empty());
	ctltest::Run same = run_ctl({"set_ssid_cfg", "index=1", "band=0", "ipaddr=192.168.10.1", "ssid=MyHome"});
	EXPECT_EQ(same.exit_code, 0) << same.err;
}

// The power reads in dBm and writes as a level: the dBm a level reads as
// on the network's band writes that level.
TEST_F(Writes, ThePowerAsReadWritesItsLevel)
{
	ctltest::Run r = run_ctl({"set_ssid_cfg", "index=3", "txpower=17"});
	ASSERT_EQ(r.exit_code, 0) << r.err;
	std::vector<sim::Request> radio = sim::requests("dralod.wifi.2", "set");
	ASSERT_EQ(radio.size(), 1u);
	EXPECT_EQ(radio[0].fields.back(), (sim::Field{"txpower", "STRING", "2"}));
	EXPECT_NE(read_json({"get_wlan_cfg", "3"}, "cfg", false).find("\"txpower\":17"), std::string::npos);
}

// NUL bytes would cut the text where the library reads it.
TEST_F(Writes, TextsWithNulBytesAreRefused)
{
	const struct {
		Args call;
		const char *err;
	} cases[] = {
		{{"set_ssid_cfg", R"({"index":1,"ssid":"a\u0000b"})"}, "ssid: a text without NUL bytes, got \\u0000\n"},
		{{"set_ssid_cfg", R"({"index":1,"ssid":"a\\u0000b","key":"x\u0000"})"}, "key: a text without NUL bytes"},
		{{"set_ssid_cfg", R"({"index":1,"ssid_hex":"4100"})"}, "ssid: a text without NUL bytes"},
		{{"set_ssid_cfg", "index=1", "ssid_hex=4100"}, "ssid: a text without NUL bytes"},
		{{"set_dev_access_control", R"({"mac":"5e:11:a0:3b:7c:01","name_hex":"6e00"})"}, "name: a text without NUL bytes"},
	};
	for (const auto &c : cases) {
		ctltest::Run r = run_ctl(c.call);
		EXPECT_EQ(r.exit_code, 2) << c.err;
		EXPECT_NE(r.err.find(c.call[0] + ": " + c.err), std::string::npos) << r.err;
	}
	EXPECT_TRUE(writes_received().empty());
}

// A read that lacks a field the write needs is no base for a write.
TEST_F(Writes, AReadLackingAFieldIsNoBaseForAWrite)
{
	sim::fault({.object = "dralod.wifi.1.ap.1", .method = "get", .kind = sim::FaultKind::Missing, .fields = {"key"},
		    .times = 1});
	ctltest::Run r = run_ctl({"--yes", "set_ssid_cfg", "index=1", "ssid=Changed-net"});
	EXPECT_EQ(r.exit_code, 1);
	EXPECT_EQ(r.err, "pelorixctl: set_ssid_cfg: cannot keep the fields not given as get_wlan_cfg 1 read them: key: "
			 "8..31 bytes with a WPA encryption (3 wpapsk, 4 wpa2psk, 5 wpapsk_wpa2psk), got 0 bytes (a field "
			 "the daemon left out, or a read that timed out, reads as empty or 0); nothing written\n");
	EXPECT_TRUE(writes_received().empty());
	EXPECT_NE(read_json({"get_wlan_cfg", "1"}, "cfg", true).find("\"key\":\"tidal-heron-42\""), std::string::npos);

	for (const char *setter : {"wifi_master_set", "set_ssid_guest_cfg"}) {
		sim::reset();
		sim::fault({.object = "dralod.wifi.1.ap.1", .method = "get", .kind = sim::FaultKind::Missing,
			    .fields = {"key"}, .times = 1});
		ctltest::Run w = run_ctl({setter, "ssid=Changed-net", "1"});
		EXPECT_EQ(w.exit_code, 1) << setter;
		EXPECT_NE(w.err.find("read them: key: 8..31 bytes with a WPA encryption"), std::string::npos) << w.err;
		EXPECT_TRUE(writes_received().empty()) << setter;
	}
}

// Two processes changing one record each keep the other's change: the
// second reads after the first has written.
TEST_F(Writes, TwoWritersOfOneRecordLoseNoChange)
{
	// Slow reads make both read before either writes, without the lock.
	sim::fault({.object = "dralod.wifi.1.ap.1", .method = "get", .kind = sim::FaultKind::Delay, .ms = 300});
	ctltest::Run a, b;
	std::thread first([&] { a = run_ctl({"set_ssid_cfg", "index=1", "ssid=Written-A"}); });
	std::thread second([&] { b = run_ctl({"set_ssid_cfg", "index=1", "key=written-by-b"}); });
	first.join();
	second.join();
	EXPECT_EQ(a.exit_code, 0) << a.err;
	EXPECT_EQ(b.exit_code, 0) << b.err;
	std::string after = read_json({"get_wlan_cfg", "1"}, "cfg", true);
	EXPECT_NE(after.find("\"ssid\":\"Written-A\""), std::string::npos) << after;
	EXPECT_NE(after.find("\"key\":\"written-by-b\""), std::string::npos) << after;
}

// Every MAC form the tool takes reaches the daemon as its own text; a
// deletion that matches no entry is an outcome of its own.
TEST_F(Writes, BlacklistDeletionTakesEveryMacForm)
{
	for (const char *mac : {"7a:0b:33:c1:d2:e4", "7a0b33c1d2e4", "7A-0B-33-C1-D2-E4"}) {
		sim::reset();
		ctltest::Run r = run_ctl({"del_dev_black_list", mac});
		EXPECT_EQ(r.exit_code, 0) << mac << "\n" << r.err;
		EXPECT_EQ(read_json({"get_dev_black_list"}, "blacklist", false), "[\"7a:0b:33:c1:d2:f9\"]") << mac;
		ctltest::Run again = run_ctl({"-q", "del_dev_black_list", mac});
		EXPECT_EQ(again.exit_code, 4) << mac;
		EXPECT_EQ(again.err, "pelorixctl: del_dev_black_list: no blacklist entry matched 7A0B33C1D2E4; nothing deleted\n");
	}
	ctltest::Run bad = run_ctl({"del_dev_black_list", "7A0B33"});
	EXPECT_EQ(bad.exit_code, 2);
	EXPECT_NE(bad.err.find("MAC: a MAC address"), std::string::npos) << bad.err;
}

// A device figure for a MAC the daemon does not list is not a figure.
TEST_F(Writes, ADeviceFigureForAnUnknownMacSaysSo)
{
	ctltest::Run r = run_ctl({"-q", "get_dev_ds_max_bw", "02:00:00:00:00:99"});
	EXPECT_EQ(r.exit_code, 4);
	EXPECT_EQ(r.out, "get_dev_ds_max_bw: result 0 (no such entry or device)\n");
	EXPECT_EQ(r.err, "pelorixctl: get_dev_ds_max_bw: no device 02:00:00:00:00:99 in the daemon's device list; the 0 "
			 "means nothing\n");
	ctltest::Run known = run_ctl({"-q", "get_dev_ds_max_bw", "5e:11:a0:3b:7c:01"});
	EXPECT_EQ(known.exit_code, 0) << known.err;
	EXPECT_EQ(known.out, "get_dev_ds_max_bw: result 0 (kbit/s, 0 = no limit)\n");
}

} // namespace
