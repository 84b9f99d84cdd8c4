// pelorixctl end to end: the real tool and the real library in the
// sandbox, against the simulated daemon and the fake kernel side.
#include "op.h"
#include "run_ctl.h"

#include "pelorix.h"

#include "support/fake_dir.h"
#include "support/sim.h"
#include "support/survey.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cjson/cJSON.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

namespace {

using ctltest::golden;
using ctltest::run_ctl;
using Args = std::vector<std::string>;

// The options, then the call.
Args with(Args options, const Args &call)
{
	// Options have to come first, because the tool refuses one that follows the operation. The
	// list is taken by value, so a caller can pass the same call to several runs with different
	// options.
	options.insert(options.end(), call.begin(), call.end());
	return options;
}

// Fixture for the tests that start the tool. Each begins from a reset simulator, so no test
// depends on what another wrote or on the order they run in.
class Ctl : public testing::Test {
protected:
	void SetUp() override { sim::reset(); }
};

// Reading operations print the fixture's values, every field by name.
TEST_F(Ctl, ReadingOperationsMatchTheirGoldenJson)
{
	// Each row is one chain run in one process and names the golden file for its whole output. The
	// file holds one line per call in chain order, so identity.jsonl needs four lines for its four
	// getters.
	const struct {
		Args args;
		const char *file;
	} cases[] = {
		{{"get_router_sn", "+", "get_router_vender", "+", "get_router_model", "+", "get_router_mac"},
		 "identity.jsonl"},
		{{"get_wan_cfg", "1", "+", "get_lan_cfg", "+", "get_dns"}, "lan_wan.jsonl"},
		{{"get_wlan_cfg", "1", "+", "get_wlan_cfg", "4", "+", "get_ssid_switch", "2", "+",
		  "get_wifi_radio_switch", "+", "get_wps_switch"},
		 "wifi.jsonl"},
		{{"get_devs_cfg", "+", "get_dev_cfg", "5e:11:a0:3b:7c:08", "+", "get_dev_black_list", "+",
		  "get_dev_ds_max_bw", "5e:11:a0:3b:7c:08", "+", "get_dev_speed", "5e:11:a0:3b:7c:01", "0"},
		 "devices.jsonl"},
		{{"get_adj_wifi_devs"}, "neighbours.jsonl"},
	};
	for (const auto &c : cases) {
		// The options are the same for each row: --json gives the one-object-a-line form the
		// golden files use.
		ctltest::Run r = run_ctl(with({"--json", "-q"}, c.args));
		EXPECT_EQ(r.exit_code, 0) << c.file << "\n" << r.err;
		// The whole text is compared, so an added, dropped or reordered field fails here until the
		// golden file is updated with it.
		EXPECT_EQ(r.out, golden(c.file)) << c.file;
	}
}

// Runs the same getter twice and compares whole lines, so the option may change the password's
// value and nothing else.
TEST_F(Ctl, SecretsAreHiddenUnlessAskedFor)
{
	ctltest::Run hidden = run_ctl({"--json", "-q", "get_router_pppoe_conf"});
	// The mask is eight asterisks for a nine-character password, so it does not give away the
	// length. The user name is not treated as a secret and prints either way.
	EXPECT_EQ(hidden.out, "{\"operation\":\"get_router_pppoe_conf\",\"status\":0,\"status_name\":\"ok\",\"user\":\"kv731@isp\","
			      "\"password\":\"********\"}\n");
	ctltest::Run shown = run_ctl({"--json", "-q", "--show-secrets", "get_router_pppoe_conf"});
	EXPECT_EQ(shown.out, "{\"operation\":\"get_router_pppoe_conf\",\"status\":0,\"status_name\":\"ok\",\"user\":\"kv731@isp\","
			     "\"password\":\"Wq7pd3xLm\"}\n");
}

// Each write reaches the daemon as the library sends it, and the read that
// follows prints the new value.
TEST_F(Ctl, WriteThenReadShowsTheChange)
{
	const struct {
		Args write;
		// The exact request expected, with fields in order and with their types. It pins the
		// translation from the tool's numbers to the daemon's names: SSID index 3 becomes
		// dralod.wifi.2.ap.1 and index 2 becomes dralod.wifi.1.ap.4, while 0 becomes "no" for an
		// SSID but "off" for the LED.
		sim::Request sent;
		Args read;
		// Bandwidth rows show the scaling by 8: 100 is sent as 800 and read back as 100. The
		// largest limit, 268435455, is sent as 2147483640, which still fits a signed 32-bit
		// integer; one more would give 2147483648 and overflow it.
		const char *shown; // part of the read's JSON
	} cases[] = {
		{{"set_dns", "9.9.9.9", "1.0.0.1"},
		 {"dralod.vorna.mf", "set_wancfg", {{"dns1", "STRING", "9.9.9.9"}, {"dns2", "STRING", "1.0.0.1"}}},
		 {"get_dns"},
		 "\"primary\":\"9.9.9.9\",\"secondary\":\"1.0.0.1\""},
		{{"set_ssid_switch", "3", "0"},
		 {"dralod.wifi.2.ap.1", "set", {{"ssidindex", "INT32", "3"}, {"enable", "STRING", "no"}}},
		 {"get_ssid_switch", "3"},
		 "\"on\":0"},
		{{"set_ssid_cfg", "index=2", "ssid=Cafe guests", "key=", "encrypt=1", "enable=1"},
		 {"dralod.wifi.1.ap.4", "set",
		  {{"enable", "STRING", "yes"}, {"ssid", "STRING", "Cafe guests"}, {"key", "STRING", ""},
		   {"auth", "STRING", "open"}}},
		 {"get_wlan_cfg", "2"},
		 "\"ssid\":\"Cafe guests\",\"key\":\"\",\"encrypt\":1,"},
		// The same record as one JSON object, as ubus call takes it; a
		// _hex member carries a text's bytes.
		{{"set_ssid_cfg", R"({"index":2,"ssid_hex":"4361666520677565737473","key":"","encrypt":1,"enable":true})"},
		 {"dralod.wifi.1.ap.4", "set",
		  {{"enable", "STRING", "yes"}, {"ssid", "STRING", "Cafe guests"}, {"key", "STRING", ""},
		   {"auth", "STRING", "open"}}},
		 {"get_wlan_cfg", "2"},
		 "\"ssid\":\"Cafe guests\",\"key\":\"\",\"encrypt\":1,"},
		{{"set_dev_access_control", "mac=5e:11:a0:3b:7c:05", "name=smart-tv", "access=0"},
		 {"dralod.wifi.blacklist", "add", {{"mac", "STRING", "5E11A03B7C05"}, {"name", "STRING", "smart-tv"}}},
		 {"get_dev_black_list"},
		 "\"5e:11:a0:3b:7c:05\"]"},
		{{"set_dev_us_max_bw", "5e:11:a0:3b:7c:01", "100"},
		 {"dralod.laninfo.1", "set", {{"usbandwidth", "INT32", "800"}}},
		 {"get_dev_us_max_bw", "5e:11:a0:3b:7c:01"},
		 "\"result\":100"},
		// The largest limit whose daemon figure fits reads back as written.
		{{"set_dev_us_max_bw", "5e:11:a0:3b:7c:01", "268435455"},
		 {"dralod.laninfo.1", "set", {{"usbandwidth", "INT32", "2147483640"}}},
		 {"get_dev_us_max_bw", "5e:11:a0:3b:7c:01"},
		 "\"result\":268435455"},
		{{"set_led_switch", "0"},
		 {"dralod.ledswitch", "set", {{"status", "STRING", "off"}}},
		 {"get_led_switch"},
		 "\"on\":0"},
	};
	for (const auto &c : cases) {
		// Clears the requests of the row before. Several rows write to the same object and method,
		// so without this the count of one below would fail.
		sim::reset();
		ctltest::Run w = run_ctl(with({"--json", "-q"}, c.write));
		EXPECT_EQ(w.exit_code, 0) << c.write[0] << "\n" << w.err;
		// A setter's JSON has just the operation and its status, so the whole line can be built
		// from the operation's name.
		EXPECT_EQ(w.out, "{\"operation\":\"" + c.write[0] + "\",\"status\":0,\"status_name\":\"ok\"}\n");
		std::vector<sim::Request> sent = sim::requests(c.sent.object, c.sent.method);
		// This has to be an ASSERT, since sent[0] does not exist when nothing was sent. It leaves
		// the whole test, so the remaining rows do not run after a failure here.
		ASSERT_EQ(sent.size(), 1u) << c.write[0];
		EXPECT_EQ(sent[0], c.sent);

		// The read is a process of its own, so it cannot be answered from memory the write left in
		// the library. Secrets are shown because the get_wlan_cfg rows expect the key's text in
		// the output.
		ctltest::Run r = run_ctl(with({"--json", "-q", "--show-secrets"}, c.read));
		EXPECT_EQ(r.exit_code, 0) << c.read[0];
		// Only a part is searched for, as the rest of the record holds fixture values that this
		// row does not set.
		EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
	}
}

using Fields = std::map<std::string, std::string>;

// A getter's record as --json prints it: each field's JSON text, without
// the _name twins.
Fields read_record(const Args &getter, const char *member)
{
	// No -q here, because only standard output is parsed. Secrets are shown so that a key that
	// changed cannot hide behind the same mask before and after.
	ctltest::Run r = run_ctl(with({"--json", "--show-secrets"}, getter));
	// EXPECT and not ASSERT, because an ASSERT returns without a value and does not compile in a
	// function that returns one.
	EXPECT_EQ(r.exit_code, 0) << getter[0] << "\n" << r.err;
	Fields fields;
	// cJSON_Parse gives null for text that is not JSON. The lookup below then gives null too, the
	// loop does not run, and the check for empty fields reports the bad output.
	std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(cJSON_Parse(r.out.c_str()), cJSON_Delete);
	const cJSON *record = cJSON_GetObjectItemCaseSensitive(root.get(), member);
	for (const cJSON *f = record ? record->child : nullptr; f; f = f->next) {
		// A twin such as encrypt_name follows from its code. Leaving it out means a row that
		// changes a code does not have to list the name as well.
		if (std::string(f->string).ends_with("_name"))
			continue;
		// cJSON allocates this text, so it goes back through cJSON_free. The map stores its own
		// copy before the pointer is released.
		std::unique_ptr<char, decltype(&cJSON_free)> text(cJSON_PrintUnformatted(f), cJSON_free);
		fields[f->string] = text.get();
	}
	// An empty map would let a before-and-after comparison pass without comparing anything, so it
	// counts as a failure here.
	EXPECT_FALSE(fields.empty()) << r.out;
	return fields;
}

// A record setter given some fields changes those and keeps every other
// as the library read it before, read back through the library.
TEST_F(Ctl, RecordSettersKeepEveryFieldNotGiven)
{
	const struct {
		Args write;
		Args read;
		// The JSON member that holds the record: "cfg" for a network, "dev" for a device.
		const char *member;
		// Values are JSON text, not plain text: a string keeps its quotes, as in "\"MyHome\"", and
		// a number is just "44". Names must be spelled as the getter prints them. An empty map
		// means the record must read back unchanged.
		Fields changed; // the fields given, as the read shows them after
	} cases[] = {
		{{"set_ssid_cfg", "index=1", "ssid=MyHome"}, {"get_wlan_cfg", "1"}, "cfg", {{"ssid", "\"MyHome\""}}},
		{{"set_ssid_cfg", "index=4", "key=visitor-pass-9"}, {"get_wlan_cfg", "4"}, "cfg", {{"key", "\"visitor-pass-9\""}}},
		{{"set_ssid_cfg", R"({"index":3,"channel":44})"}, {"get_wlan_cfg", "3"}, "cfg", {{"channel", "44"}}},
		{{"set_ssid_cfg", "index=2", "enable=off"}, {"get_wlan_cfg", "2"}, "cfg", {{"enable", "0"}}},
		{{"wifi_master_set", "ssid=Lab", "3"}, {"get_wlan_cfg", "3"}, "cfg", {{"ssid", "\"Lab\""}}},
		{{"set_ssid_guest_cfg", "ssid=Visitors", "2"}, {"get_wlan_cfg", "2"}, "cfg", {{"ssid", "\"Visitors\""}}},
		// Unblocking a device that is not blocked keeps its internet access.
		{{"set_dev_access_control", "mac=5e:11:a0:3b:7c:01", "access=1"}, {"get_dev_cfg", "5e:11:a0:3b:7c:01"}, "dev", {}},
		{{"set_dev_access_control", "mac=5e:11:a0:3b:7c:02", "name=Anna"}, {"get_dev_cfg", "5e:11:a0:3b:7c:02"}, "dev", {}},
		{{"set_dev_access_control_x", "mac=5e:11:a0:3b:7c:03"}, {"get_dev_cfg", "5e:11:a0:3b:7c:03"}, "dev", {}},
	};
	for (const auto &c : cases) {
		sim::reset();
		// Taken after the reset and before the write, so the expected values come from the
		// simulator itself and the table need not repeat the fixture.
		Fields before = read_record(c.read, c.member);
		ctltest::Run w = run_ctl(c.write);
		EXPECT_EQ(w.exit_code, 0) << c.write[0] << "\n" << w.err;
		// Read by a new process, so this is what the daemon now holds and not what the setter kept
		// in memory.
		Fields after = read_record(c.read, c.member);
		for (const auto &[name, value] : before) {
			auto given = c.changed.find(name);
			// A field missing from the second read becomes an empty string through operator[]. No
			// JSON value prints as empty text, so a lost field fails the comparison and is named
			// in the message.
			EXPECT_EQ(after[name], given == c.changed.end() ? value : given->second)
				<< c.write[0] << " " << c.write[1] << ": " << name;
		}
	}
}

// The LAN/WAN setters take plain arguments: one left out at the end keeps
// what its getter reads now, and --replace refuses to guess.
TEST_F(Ctl, LanWanSettersKeepWhatIsLeftOut)
{
	const struct {
		Args write;
		sim::Request sent;
		Args read;
		const char *shown;
	} cases[] = {
		{{"set_dns", "9.9.9.9"},
		 {"dralod.vorna.mf", "set_wancfg", {{"dns1", "STRING", "9.9.9.9"}, {"dns2", "STRING", "100.64.1.53"}}},
		 {"get_dns"},
		 "\"primary\":\"9.9.9.9\",\"secondary\":\"100.64.1.53\""},
		{{"set_router_pppoe_conf", "kv900@isp"},
		 {"dralod.waninfo", "set", {{"pppoename", "STRING", "kv900@isp"}, {"pppoepwd", "STRING", "Wq7pd3xLm"}}},
		 {"get_router_pppoe_conf"},
		 "\"user\":\"kv900@isp\",\"password\":\"Wq7pd3xLm\""},
	};
	for (const auto &c : cases) {
		sim::reset();
		ctltest::Run w = run_ctl(c.write);
		EXPECT_EQ(w.exit_code, 0) << c.write[0] << "\n" << w.err;
		// Comparing whole vectors checks the count as well as the content: a write sent twice
		// fails just as a wrong one does.
		EXPECT_EQ(sim::requests(c.sent.object, c.sent.method), std::vector<sim::Request>{c.sent});
		ctltest::Run r = run_ctl(with({"--json", "--show-secrets"}, c.read));
		EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;

		// Starts the refused run with an empty request log, so the last check of the row cannot
		// see the successful write above.
		sim::reset();
		ctltest::Run replaced = run_ctl(with({"--replace"}, c.write));
		// Status 2 is for a command line the tool will not run. With --replace a missing argument
		// is not filled in from the getter, so it is an error like any other missing one.
		EXPECT_EQ(replaced.exit_code, 2);
		EXPECT_NE(replaced.err.find(", got nothing"), std::string::npos) << replaced.err;
		// The log is checked without a filter: the refusal comes before any request reaches the
		// daemon.
		EXPECT_TRUE(sim::requests().empty());
	}
}

// Kept fields reach the daemon as they were; fields whose reading means
// something else on write (the power in dBm, one code for every WPA kind)
// go as 0, which the library takes as "leave it".
TEST_F(Ctl, AKeptRecordSendsWhatWasThere)
{
	// Gives only the SSID, so the other fields in the requests below come from the record the tool
	// read first.
	ctltest::Run w = run_ctl({"set_ssid_cfg", "index=1", "ssid=MyHome"});
	ASSERT_EQ(w.exit_code, 0) << w.err;
	// No auth field may appear: the encryption goes as 0, so the security stays as it is. Compare
	// the row of WriteThenReadShowsTheChange with encrypt=1, which does send auth.
	EXPECT_EQ(sim::requests("dralod.wifi.1.ap.1", "set"),
		  (std::vector<sim::Request>{{"dralod.wifi.1.ap.1", "set",
					      {{"enable", "STRING", "yes"}, {"ssid", "STRING", "MyHome"},
					       {"key", "STRING", "tidal-heron-42"}}}}));
	// The channel belongs to the radio, dralod.wifi.1, and not to the network on it, so one
	// set_ssid_cfg makes two set requests on two objects.
	std::vector<sim::Request> radio = sim::requests("dralod.wifi.1", "set");
	ASSERT_EQ(radio.size(), 1u);
	// The channel has the same meaning when read and when written, so the kept value 6 is sent
	// again as it was.
	EXPECT_EQ(radio[0].fields[0], (sim::Field{"channel", "INT32", "6"}));
	for (const sim::Field &f : radio[0].fields)
		EXPECT_NE(f.name, "txpower");
}

// --replace sends what is given and the rest 0, as the library takes a
// record: the network goes off and its key empty.
TEST_F(Ctl, ReplaceSendsOnlyTheFieldsGiven)
{
	// Same command as in the test before but with --replace, so the two expected requests differ
	// only in the fields that were not given.
	ctltest::Run w = run_ctl({"--replace", "set_ssid_cfg", "index=1", "ssid=MyHome"});
	ASSERT_EQ(w.exit_code, 0) << w.err;
	EXPECT_EQ(sim::requests("dralod.wifi.1.ap.1", "set"),
		  (std::vector<sim::Request>{{"dralod.wifi.1.ap.1", "set",
					      {{"enable", "STRING", "no"}, {"ssid", "STRING", "MyHome"},
					       {"key", "STRING", ""}}}}));
	// Confirms the effect at the daemon too: the enable flag and the key that were left out are
	// really gone, not just missing from the request.
	Fields after = read_record({"get_wlan_cfg", "1"}, "cfg");
	EXPECT_EQ(after["enable"], "0");
	EXPECT_EQ(after["key"], "\"\"");

	sim::reset();
	ctltest::Run d = run_ctl({"--replace", "set_dev_access_control", "mac=5e:11:a0:3b:7c:01", "access=1"});
	ASSERT_EQ(d.exit_code, 0) << d.err;
	// access=1 lifts the block, but internet_access was not given and is sent as 0. This is the
	// loss that the default mode avoids by reading the record first.
	EXPECT_EQ(read_record({"get_dev_cfg", "5e:11:a0:3b:7c:01"}, "dev")["internet_access"], "0");
}

// The rules across fields see the record as it will be sent: a key is
// checked against the encryption the network has when none is given.
TEST_F(Ctl, KeptRecordsAreCheckedAsTheyWillBeSent)
{
	const struct {
		Args write;
		// 2 when the completed record breaks a rule, 1 when the current record could not be read
		// at all. The second is a failed operation and not a bad command line, since the unknown
		// MAC only shows up at the daemon.
		int exit_code;
		// The whole of standard error, compared exactly. A name on the command line turns up as
		// its number: encrypt=wpa2psk is reported as "got 4".
		const char *err;
	} cases[] = {
		{{"set_ssid_cfg", "index=1", "key=abc"}, 2,
		 "pelorixctl: set_ssid_cfg: key: 8..31 bytes with a WPA encryption (3 wpapsk, 4 wpa2psk, 5 wpapsk_wpa2psk), "
		 "got 3 bytes\n"},
		{{"set_ssid_cfg", "index=3", "channel=14"}, 2,
		 "pelorixctl: set_ssid_cfg: channel: one of 0, 36, 40, 44, 48, 149, 153, 157, 161 on 5 GHz (index 3; "
		 "0 automatic), got 14\n"},
		{{"set_ssid_cfg", "index=1", "encrypt=wpa2psk"}, 2,
		 "pelorixctl: set_ssid_cfg: encrypt: on a main network (index 1, 3) one of 0 keep, 1 open, 3 wpapsk, got 4\n"},
		{{"set_dev_access_control", "mac=02:00:00:00:00:99", "access=0"}, 1,
		 "pelorixctl: set_dev_access_control: cannot read the current values to keep those not given: "
		 "get_dev_cfg 02:00:00:00:00:99 failed, status 4 not_found (the MAC is not in the daemon's device list); "
		 "--replace sends only the fields given, the rest 0\n"},
	};
	for (const auto &c : cases) {
		sim::reset();
		ctltest::Run r = run_ctl(c.write);
		EXPECT_EQ(r.exit_code, c.exit_code) << c.write[1];
		// A refused setter prints no result line, so a script reading standard output cannot take
		// the refusal for an answer.
		EXPECT_EQ(r.out, "");
		EXPECT_EQ(r.err, c.err);
		// The tool reads the current record before it can check the result, so the log need not be
		// empty here. What must not be in it is a request with the method set.
		for (const sim::Request &q : sim::requests())
			EXPECT_NE(q.method, "set") << q.object;
	}
	// The length rule belongs to WPA only. Here encrypt=open is given along with the key, so the
	// three bytes that were refused for network 1 above are accepted.
	ctltest::Run open = run_ctl({"set_ssid_cfg", "index=2", "encrypt=open", "key=abc"});
	EXPECT_EQ(open.exit_code, 0) << open.err;
}

// State the library keeps in memory lasts across calls joined by "+".
TEST_F(Ctl, CallsJoinedByPlusShareOneLibrary)
{
	// The name is held by the library in memory, so get_name sees it only because both calls run
	// in one process.
	ctltest::Run r = run_ctl({"--json", "-q", "set_name", "Lab router", "+", "get_name"});
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_EQ(r.out, "{\"operation\":\"set_name\",\"status\":0,\"status_name\":\"ok\"}\n"
			 "{\"operation\":\"get_name\",\"status\":0,\"status_name\":\"ok\",\"name\":\"Lab router\"}\n");

	// A device gets a name slot when get_devs_cfg sees it; only then can it
	// be renamed, and the new name is what the next read reports.
	ctltest::Run alone = run_ctl({"--json", "-q", "set_dev_name", "5e:11:a0:3b:7c:02", "Anna"});
	// A new process has no name slots yet, so the rename finds no device. The status is 4, but the
	// exit status is 1, as for other failed operations.
	EXPECT_EQ(alone.exit_code, 1);
	EXPECT_EQ(alone.out, "{\"operation\":\"set_dev_name\",\"status\":4,\"status_name\":\"not_found\"}\n");
	ctltest::Run joined = run_ctl({"--json", "-q", "get_devs_cfg", "+", "set_dev_name", "5e:11:a0:3b:7c:02",
				       "Anna's phone", "+", "get_dev_name", "5e:11:a0:3b:7c:02"});
	EXPECT_EQ(joined.exit_code, 0) << joined.err;
	// Searched for and not compared whole, because get_devs_cfg prints its device list ahead of
	// this line.
	EXPECT_NE(joined.out.find("{\"operation\":\"get_dev_name\",\"status\":0,\"status_name\":\"ok\",\"name\":\"Anna's phone\"}"),
		  std::string::npos)
		<< joined.out;
}

// A name longer than the device record's field is warned of, and reads
// back cut before the character that would not fit.
TEST_F(Ctl, ALongDeviceNameIsWarnedOfAndCutWhole)
{
	ctltest::Run r = run_ctl({"--json", "get_devs_cfg", "+", "set_dev_name", "5e:11:a0:3b:7c:02",
				  "\u5496\u5561\u5c4b\u7684\u7535\u8bdd", "+", "get_dev_cfg", "5e:11:a0:3b:7c:02"});
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_EQ(r.err, "pelorixctl: set_dev_name: warning: the name is 18 bytes: get_dev_cfg and get_devs_cfg show 16 "
			 "at most, ending before a character that would not fit (get_dev_name shows it whole)\n");
	EXPECT_NE(r.out.find("\"name\":\"\u5496\u5561\u5c4b\u7684\u7535\",\"os_type\""), std::string::npos) << r.out;
	ctltest::Run fits = run_ctl({"get_devs_cfg", "+", "set_dev_name", "5e:11:a0:3b:7c:02", "sixteen-chars-ab"});
	EXPECT_EQ(fits.err, "");
}

// The survey's heap list comes out entry by entry, in the driver's order.
TEST_F(Ctl, SiteSurveyListsEveryAccessPoint)
{
	wlan_fake::reset();
	// Members left out keep the defaults of survey::Bss: this entry sets neither its address nor
	// its signal, and the expected output shows 00:1a:2b:3c:4d:5e and -60 for them.
	const survey::Bss home{.ssid = "Home-5G", .security = 0x04000000, .width = 0x06, .capability = 0x10,
			       .channel = 36, .standard = 0x4C};
	const survey::Bss open{.bssid = wlan_fake::from_hex("129f4401aa23"), .ssid = "open-hotspot",
			       .channel = 1, .signal = 22, .standard = 0x03};
	// The order in the payload is the order expected in the output. The second entry differs from
	// the first in band, security and standard, so a value carried over from one entry to the next
	// would show.
	wlan_fake::write("wlan.scan_result", survey::payload({home, open}));

	ctltest::Run r = run_ctl({"--json", "-q", "do_wl_scan", "wlan1"});
	EXPECT_EQ(r.exit_code, 0) << r.err;
	// The result is the driver's byte count, not the number of access points, so 356 stands beside
	// a list of two. Signals come out negative: the 22 given for the open network prints as -78.
	EXPECT_EQ(r.out, "{\"operation\":\"do_wl_scan\",\"result\":356,\"aps\":["
			 "{\"band_width\":40,\"channel\":36,\"signal\":-60,\"nettype\":\"a+n+ac\",\"nctrlsb\":\"higher\","
			 "\"security\":\"psk2\",\"crypto\":\"aes\",\"mac\":\"00:1a:2b:3c:4d:5e\",\"encode\":\"utf8 or other\","
			 "\"ssid\":\"Home-5G\"},"
			 "{\"band_width\":20,\"channel\":1,\"signal\":-78,\"nettype\":\"bg\",\"nctrlsb\":\"none\","
			 "\"security\":\"none\",\"crypto\":\"\",\"mac\":\"12:9f:44:01:aa:23\",\"encode\":\"utf8 or other\","
			 "\"ssid\":\"open-hotspot\"}]}\n");
}

// A MAC the library writes as 12 hex digits prints with colons, as every
// other MAC does; mac_ntop's output is that 12-digit form itself.
TEST_F(Ctl, MacsPrintWithColons)
{
	// One call returns a status and the other a plain number, so the two lines differ in shape:
	// mac_ntop has "result" where dev_mac_fetch has "status" and "status_name". Its result 12
	// matches the twelve characters of the text.
	ctltest::Run r = run_ctl({"--json", "-q", "dev_mac_fetch", "eth0", "+", "mac_ntop", "0a:7c:19:4e:20:02"});
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_EQ(r.out, "{\"operation\":\"dev_mac_fetch\",\"status\":0,\"status_name\":\"ok\",\"mac\":\"0a:7c:19:4e:20:02\"}\n"
			 "{\"operation\":\"mac_ntop\",\"result\":12,\"text\":\"0a7c194e2002\"}\n");
}

// Follows one chain through to the state the fake kernel side recorded. No daemon is involved in
// what is checked, so the test reads that state file and not the request log.
TEST_F(Ctl, MacFilterReachesTheKernelModule)
{
	// The list is cleared first so that the final state holds just the two nodes added here. One
	// MAC has colons and small letters, the other dashes and capitals; both must arrive in the
	// first form.
	ctltest::Run r = run_ctl({"-q", "macfilter_clear_node", "+", "macfilter_add_nodes", "5e:11:a0:3b:7c:02",
				  "7A-0B-33-C1-D2-E4", "+", "macfilter_enable", "2"});
	ASSERT_EQ(r.exit_code, 0) << r.err;
	// Enabling with mode 2 leaves two lines, "enabled 1" and "mode 2": the argument picks the mode
	// and is not itself the on/off flag.
	EXPECT_EQ(sim::read_fake_lines("macfilter.state"),
		  (std::vector<std::string>{"enabled 1", "mode 2", "node 5e:11:a0:3b:7c:02",
					    "node 7a:0b:33:c1:d2:e4"}));
}

// The library's own trace lines stay off standard output, and off standard
// error unless asked for: -v shows all but the debug lines, -vv every one.
TEST_F(Ctl, LibraryTracesShowOnlyWhenAskedFor)
{
	const std::string init = "pelorix_init nothing todo\n";
	// Compared byte for byte, with the function name and the number 576 in it. A change to this
	// trace in the library has to be repeated here.
	const std::string debug = "[ DEBUG ][ get_lan_addr_info:576 ] get br0 ip : 192.168.10.1, mask : 255.255.255.0\n";
	const struct {
		// -v twice must equal -vv, so the level is a count of the letters, however they are
		// grouped. --verbose counts as one.
		Args options;
		std::string err;
	} cases[] = {
		{{}, ""},
		{{"-q"}, ""},
		{{"-v"}, init},
		{{"--verbose"}, init},
		{{"-vv"}, init + debug},
		{{"-v", "-v"}, init + debug},
	};
	for (const auto &c : cases) {
		ctltest::Run r = run_ctl(with(c.options, {"--json", "get_lan_cfg"}));
		EXPECT_EQ(r.exit_code, 0);
		// rfind with position 0 matches only at the very start, so this also proves that no trace
		// line came out before the JSON.
		EXPECT_EQ(r.out.rfind("{\"operation\":\"get_lan_cfg\"", 0), 0u) << r.out;
		// The first row has no options, hence the guard before options[0]. Exact equality also
		// fails on a line too many.
		EXPECT_EQ(r.err, c.err) << (c.options.empty() ? "" : c.options[0]);
	}
}

// "get ubus id error" has no line end of its own; the tool's next line
// still starts a line of its own.
TEST_F(Ctl, ATraceWithoutALineEndNeverJoinsTheNextLine)
{
	// A socket path with no listener makes the library print the trace in question. It takes -v
	// for that trace to reach standard error at all.
	std::string none = sim::fake_path("none.sock");
	ctltest::Run r = run_ctl({"-v", "-s", none, "set_led_switch", "0"});
	EXPECT_EQ(r.exit_code, 1);
	// The expected text spans both lines with a line break between them, so it matches only if the
	// tool ended the trace's line before printing its own.
	EXPECT_NE(r.err.find("get ubus id error\npelorixctl: set_led_switch failed: status 1 failed"), std::string::npos)
		<< r.err;
}

// A failed call still prints its JSON object on standard output, so a script can read the status
// there. The exit status is 1 for any failed operation and is not the library's code, which is 3
// here.
TEST_F(Ctl, AFailedOperationPrintsItsStatusAndExitsWithOne)
{
	ctltest::Run r = run_ctl({"--json", "-q", "get_wan_cfg", "2"});
	EXPECT_EQ(r.exit_code, 1);
	EXPECT_EQ(r.out, "{\"operation\":\"get_wan_cfg\",\"status\":3,\"status_name\":\"bad_index\"}\n");
}

TEST_F(Ctl, BadCommandLinesAreRefusedBeforeAnyCall)
{
	const struct {
		Args args;
		const char *message;
	} cases[] = {
		{{"no_such_operation"}, "unknown operation 'no_such_operation' (pelorixctl list shows them)"},
		{{"get_wlan_cf", "1"}, "unknown operation 'get_wlan_cf' (did you mean 'get_wlan_cfg'?)"},
		{{"nl_send"}, "nl_send is exported by the library but not offered here: one step of a netlink"},
		{{"get_router_sn", "+", "-q", "get_router_model"}, "unexpected argument '-q' (options go before the operation)"},
		{{"help", "get_blobmsg_tabe"}, "get_blobmsg_tabe is exported by the library but not offered here"},
		{{"get_wan_cfg", "1", "2"}, "get_wan_cfg: unexpected argument '2'"},
		{{"get_wan_cfg", "1", "--json"}, "unexpected argument '--json' (options go before the operation)"},
		{{"get_wan_cfg", "1", "-q"}, "unexpected argument '-q' (options go before the operation)"},
		{{"get_wan_cfg", "1", "-k"}, "unexpected argument '-k' (options go before the operation)"},
		{{"get_wan_cfg", "1", "--lib=x"}, "unexpected argument '--lib=x' (options go before the operation)"},
		{{"get_wan_cfg", "1", "--"}, "unexpected argument '--' (options go before the operation)"},
		{{"set_ssid_cfg", "index=1", "-q"}, "unexpected argument '-q' (options go before the operation)"},
		{{"-s"}, "--socket needs a path"},
		{{"--lib=", "get_router_sn"}, "--lib needs a path"},
		{{"--json=1", "get_router_sn"}, "--json takes no value"},
		{{"already_running", "pelorixctl"}, "already_running changes a real router for good; add --yes"},
		{{"restart"}, "restart changes a real router for good; add --yes"},
		{{"sync_time", "1700000000123"}, "sync_time changes a real router for good"},
		{{"update_rom_version", "http://fw.example/kv5093.bin"}, "update_rom_version changes a real router"},
		// Every refusal of a value: "NAME: RULE, got VALUE", the rule from
		// the argument's or the field's own table.
		{{"get_wan_cfg"}, "get_wan_cfg: WAN_INDEX: an integer 0..4294967295, got nothing"},
		// Refused before its survey list is set up, so there is none to free.
		{{"do_wl_scan"}, "do_wl_scan: IFNAME: a text, got nothing"},
		{{"get_wan_cfg", "one"}, "WAN_INDEX: an integer 0..4294967295, got one"},
		{{"get_wan_cfg", "-1"}, "WAN_INDEX: an integer 0..4294967295, got -1"},
		{{"macfilter_add_nodes", "00:11:22:33:44"},
		 "macfilter_add_nodes: MAC: a MAC address (aa:bb:cc:dd:ee:ff, aa-bb-cc-dd-ee-ff or 12 hex digits), got 00:11:22:33:44"},
		{{"set_dns", "9.9.9", "1.1.1.1"}, "PRIMARY(IPv4): an IPv4 address (a.b.c.d), got 9.9.9"},
		{{"get_dev_cfg", "5e11a03b7c0"}, "MAC: a MAC address (aa:bb:cc:dd:ee:ff, aa-bb-cc-dd-ee-ff or 12 hex digits), got 5e11a03b7c0"},
		{{"set_ssid_switch", "3", "256"}, "ENABLE: one of 0 off, 1 on, got 256"},
		{{"set_ssid_switch", "5", "1"}, "INDEX: one of 1 2g_main (2.4 GHz main network), 2 2g_guest (2.4 GHz guest network), "
						"3 5g_main (5 GHz main network), 4 5g_guest (5 GHz guest network), got 5"},
		{{"get_wlan_cfg", "0"}, "INDEX: one of 1 2g_main (2.4 GHz main network), 2 2g_guest"},
		{{"get_dev_speed", "5e:11:a0:3b:7c:01", "9"},
		 "KIND: one of 0 link_rate (negotiated rate / 1024), 1 rx_errors (receive errors, percent), "
		 "2 tx_errors (send errors, percent), got 9"},
		{{"set_dev_us_max_bw", "5e:11:a0:3b:7c:01", "268435456"}, "LIMIT: 0..268435455 kbit/s, got 268435456"},
		{{"set_dev_ds_max_bw", "5e:11:a0:3b:7c:01", "18446744073709551615"},
		 "LIMIT: 0..268435455 kbit/s, got 18446744073709551615"},
		{{"set_full_load_enable", "2"}, "STATE: one of 0 full_load (suspend every limit), 1 limited (restore the limits), got 2"},
		{{"set_led_switch", "2"}, "ON: one of 0 off, 1 on, got 2"},
		{{"set_led_switch", "maybe"}, "ON: one of 0 off, 1 on, got maybe"},
		{{"macfilter_enable", "0"}, "MODE: one of 1 mode1 (the kernel module's mode 1), 2 mode2 (the kernel module's mode 2), got 0"},
		{{"get_lan_con_status", "4"}, "PORT: 1..3, got 4"},
		{{"log_init", "x", "4"}, "LEVEL: 0..3, got 4"},
		{{"get_lan_port_flow", "1", "2"}, "DIRECTION: one of 0 download, 1 upload, got 2"},
		{{"get_wifi_module_status", "0"}, "BAND: one of 1 2.4ghz, 2 5ghz, got 0"},
		// Record fields, each by its own table.
		{{"set_ssid_cfg", "index=1", "nosuch=1"},
		 "FIELD: one of SsidCfg's fields (index, ssid, key, encrypt, bssid, enable, band, txpower, channel, ipaddr, "
		 "netmask), got nosuch"},
		{{"set_ssid_cfg", "index=1", "chanel=1"}, "got chanel (did you mean 'channel'?)"},
		{{"set_ssid_cfg", "index=1", "ssid=" + std::string(64, 's')}, "ssid: at most 63 bytes, got sssss"},
		{{"set_ssid_cfg", "index=1", "key=" + std::string(32, 'k')}, "key: at most 31 bytes, got 32 bytes"},
		{{"set_ssid_cfg", "index=99999"}, "index: one of 1 2g_main (2.4 GHz main network),"},
		{{"set_ssid_cfg", "index=5"}, "index: one of 1 2g_main"},
		{{"set_ssid_cfg", "index=1", "encrypt=9"},
		 "encrypt: one of 0 keep (the security stays as it is), 1 open, 2 share (set_ssid_cfg refuses it), "
		 "3 wpapsk (WPA-PSK; reads give it for every WPA kind, and given as read it keeps the kind), 4 wpa2psk (WPA2-PSK, guest networks only), "
		 "5 wpapsk_wpa2psk (WPA-PSK and WPA2-PSK, guest networks only), got 9"},
		{{"set_ssid_cfg", "index=1", "encrypt=6"}, "encrypt: one of 0 keep"},
		{{"set_ssid_cfg", "index=1", "encrypt=unknown"}, "encrypt: one of 0 keep"},
		{{"set_ssid_cfg", "index=1", "txpower=21"},
		 "txpower: a level, 0 keep, 1 low, 2 middle, 3 high; or the dBm a read gives for one: 14, 17, 20 "
		 "on 2.4 GHz (index 1, 2), 17, 20, 23 on 5 GHz (index 3, 4), got 21"},
		{{"set_ssid_cfg", "index=3", "txpower=14"}, "txpower: a level, 0 keep, 1 low, 2 middle, 3 high; or the dBm"},
		{{"set_ssid_cfg", "index=1", "enable=2"}, "enable: one of 0 off, 1 on, got 2"},
		{{"set_ssid_cfg", "index=1", "bssid=0a:7c"}, "bssid: a MAC address (aa:bb:cc:dd:ee:ff, aa-bb-cc-dd-ee-ff or 12 hex digits), got 0a:7c"},
		{{"set_ssid_cfg", "index=1", "ipaddr=10.0.0"}, "ipaddr: an IPv4 address (a.b.c.d), got 10.0.0"},
		{{"set_ssid_cfg", "index=1", "channel=65536"}, "channel: an integer 0..65535, got 65536"},
		{{"set_ssid_cfg", R"({"index":1)"}, R"(SsidCfg: FIELD=VALUE pairs or one JSON object, got {"index":1)"},
		{{"set_ssid_cfg", "{}x"}, "SsidCfg: FIELD=VALUE pairs or one JSON object, got {}x"},
		{{"set_ssid_cfg", R"({"index":1.5})"}, "index: an integer, a text or true/false (large integers as texts), got 1.5"},
		{{"set_ssid_cfg", R"({"index":[1]})"}, "index: an integer, a text or true/false (large integers as texts), got [1]"},
		{{"set_ssid_cfg", R"({"index":1,"encrypt":9})"}, "encrypt: one of 0 keep"},
		{{"set_ssid_cfg", R"({"index":1,"nosuch":1})"}, "FIELD: one of SsidCfg's fields"},
		{{"set_ssid_cfg", R"({"index":1,"ssid_hex":"abc"})"}, "ssid_hex: an even number of hex digits, got abc"},
		{{"set_dev_access_control", "mac=5e:11:a0:3b:7c:05", "access=2"}, "access: one of 0 off, 1 on, got 2"},
		{{"set_dev_access_control", "mac=5e:11:a0:3b:7c:05", "internet_access=2"}, "internet_access: one of 0 off, 1 on, got 2"},
		{{"set_dev_access_control", "mac=5e:11:a0:3b:7c:05", "name=" + std::string(17, 'n')}, "name: at most 16 bytes, got nnnnn"},
		{{"set_dev_access_control", "access=1"},
		 "mac: needed to read the current record with get_dev_cfg (--replace sends only the fields given, the rest 0), got nothing"},
		{{"set_ssid_cfg", "ssid=Home"},
		 "index: needed to read the current record with get_wlan_cfg (--replace sends only the fields given, the rest 0), got nothing"},
		// The rules across fields that the library refuses with a bare
		// status (or lets through to a network nobody can join).
		{{"--replace", "set_ssid_cfg", "index=1", "ssid="}, "ssid: 1..63 bytes, got \"\""},
		{{"--replace", "set_ssid_cfg", "index=1", "ssid=Home", "encrypt=share"}, "encrypt: not 2 share, which set_ssid_cfg refuses, got 2"},
		{{"--replace", "set_ssid_cfg", "index=3", "ssid=Home", "encrypt=4"},
		 "encrypt: on a main network (index 1, 3) one of 0 keep, 1 open, 3 wpapsk, got 4"},
		{{"--replace", "set_ssid_cfg", "index=1", "ssid=Home", "encrypt=3", "key=abc"},
		 "key: 8..31 bytes with a WPA encryption (3 wpapsk, 4 wpa2psk, 5 wpapsk_wpa2psk), got 3 bytes"},
		{{"--replace", "set_ssid_cfg", "index=4", "ssid=Home", "encrypt=wpa2psk", "key=abcdefg"},
		 "key: 8..31 bytes with a WPA encryption (3 wpapsk, 4 wpa2psk, 5 wpapsk_wpa2psk), got 7 bytes"},
		{{"--replace", "set_ssid_cfg", "index=1", "ssid=Home", "channel=14"}, "channel: 0..13 on 2.4 GHz (index 1; 0 automatic), got 14"},
		{{"--replace", "set_ssid_cfg", "index=3", "ssid=Home", "channel=52"},
		 "channel: one of 0, 36, 40, 44, 48, 149, 153, 157, 161 on 5 GHz (index 3; 0 automatic), got 52"},
		{{"--replace", "set_dev_access_control", "access=1"}, "mac: a device's MAC, not one beginning 00:00:00:00, got 00:00:00:00:00:00"},
		{{"--replace", "set_dev_access_control_x", "mac=00:00:00:00:12:34"},
		 "mac: a device's MAC, not one beginning 00:00:00:00, got 00:00:00:00:12:34"},
		{{"get_router_sn", "+"}, "an empty call around '+'"},
		{{"--frobnicate", "get_router_sn"}, "unknown option '--frobnicate'"},
		{{"list", "nosuch"}, "no family 'nosuch'; the families: identity, lan_wan, wifi,"},
		{{"list", "lan-wan"}, "no family 'lan-wan' (did you mean 'lan_wan'?)"},
		{{"doctor", "now"}, "doctor takes no arguments (pelorixctl help doctor)"},
		// A bad second call stops the first from running too.
		{{"set_name", "changed", "+", "get_name", "extra"}, "get_name: unexpected argument 'extra'"},
	};
	for (const auto &c : cases) {
		ctltest::Run r = run_ctl(c.args);
		EXPECT_EQ(r.exit_code, 2) << c.message;
		EXPECT_EQ(r.out, "") << c.message;
		EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
	}
	EXPECT_TRUE(sim::requests().empty());
}

// With --yes the lasting operations run; in the sandbox they reach the fakes.
TEST_F(Ctl, LastingOperationsRunWithYes)
{
	// The argument is in milliseconds: 1700000000123 splits into 1700000000 seconds and 123 ms,
	// which the log shows as 123000 microseconds.
	ctltest::Run clock = run_ctl({"--json", "-q", "--yes", "sync_time", "1700000000123"});
	EXPECT_EQ(clock.exit_code, 0) << clock.err;
	EXPECT_EQ(sim::read_fake_lines("settimeofday.log"), std::vector<std::string>{"1700000000 123000 null"});

	ctltest::Run upgrade = run_ctl({"--json", "-q", "--yes", "update_rom_version", "http://fw.example/kv.bin"});
	EXPECT_EQ(upgrade.exit_code, 0) << upgrade.err;
	// The address is handed to the daemon unchanged. The same operation without --yes is among the
	// refused command lines above.
	EXPECT_EQ(sim::requests("dralod.vorna.mf", "upgrade"),
		  (std::vector<sim::Request>{{"dralod.vorna.mf", "upgrade",
					      {{"downurl", "STRING", "http://fw.example/kv.bin"},
					       {"isreboot", "STRING", "0"}}}}));
}

TEST_F(Ctl, HelpIsThereEverywhere)
{
	const struct {
		Args args;
		const char *shown;
	} cases[] = {
		{{"--help"}, "exit status: 0 every call succeeded"},
		{{"--help"}, "4 the\ncall ran but matched nothing"},
		// No arguments is help itself.
		{{}, "usage: pelorixctl [options] OPERATION"},
		{{"help"}, "usage: pelorixctl [options] OPERATION"},
		{{"help", "set_ssid_cfg"}, "key (secret text, at most 31 bytes)"},
		{{"set_ssid_cfg", "--help"}, "usage: pelorixctl set_ssid_cfg FIELD=VALUE..."},
		{{"get_devs_cfg", "-h"}, "devices: DevCfgRecord records, up to 40"},
		{{"help", "set_dev_us_max_bw"}, "LIMIT: 0..268435455 kbit/s; 0 = no limit; the daemon stores it times 8"},
		{{"help", "set_ssid_cfg"}, "3 high; a level on write; reads give the power in dBm"},
		{{"help", "set_ssid_cfg"}, "fields not given keep their current values: get_wlan_cfg reads the record first, "
					   "by index; with --replace they are 0"},
		{{"help", "set_ssid_cfg"}, "checked before the call:\n    ssid: 1..63 bytes\n"},
		{{"help", "set_ssid_cfg"}, "    key: 8..31 bytes with a WPA encryption (3, 4, 5)"},
		{{"help", "do_wl_scan"}, "result: result (negative = failure; bytes of scan result the driver returned"},
		{{"help", "get_dev_us_bw"}, "kbit/s"},
		{{"help", "macfilter_enable"}, "MODE: 1 mode1 (the kernel module's mode 1), 2 mode2"},
		{{"--help"}, "-vv (or -v -v) shows every line"},
		{{"--help"}, "--replace        record setters send exactly the fields given"},
		{{"list", "lan_wan"}, "lan_wan:\n  get_wan_num"},
		{{"help", "set_dev_name"}, "run get_devs_cfg first in the same chain"},
		{{"restart", "--help"}, "runs only with --yes"},
		{{"list"}, "  macfilter_add_nodes MAC..."},
		{{"list", "--help"}, "usage: pelorixctl [--json] list [FAMILY]"},
		{{"help", "list"}, "usage: pelorixctl [--json] list [FAMILY]"},
		{{"--help", "list"}, "usage: pelorixctl [--json] list [FAMILY]"},
		{{"help", "help"}, "usage: pelorixctl [options] OPERATION"},
		{{"help", "doctor"}, "usage: pelorixctl [-s PATH] [--json|--pretty] doctor\ndoctor checks a live router"},
		{{"doctor", "--help"}, "usage: pelorixctl [-s PATH] [--json|--pretty] doctor\n"},
		{{"--json", "list", "maintenance"}, "{\"name\":\"restart\",\"family\":\"maintenance\""},
	};
	for (const auto &c : cases) {
		ctltest::Run r = run_ctl(c.args);
		EXPECT_EQ(r.exit_code, 0) << c.shown << "\n" << r.err;
		EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
	}
	EXPECT_TRUE(sim::requests().empty());
}

// The --yes option's help names exactly the operations that need it.
TEST_F(Ctl, HelpNamesTheOperationsThatNeedYes)
{
	ctltest::Run r = run_ctl({"--help"});
	const std::string intro = "change a real router for good:\n";
	// The help text is the only source for the names, so the introduction must stay word for word
	// as above. If it changes, the ASSERT stops the test before a bad position is used.
	size_t from = r.out.find(intro);
	ASSERT_NE(from, std::string::npos) << r.out;
	// Skips the indentation of the line below the introduction. That one line must hold the whole
	// list, as reading stops at its end.
	from = r.out.find_first_not_of(' ', from + intro.size());
	std::string line = r.out.substr(from, r.out.find('\n', from) - from);
	std::set<std::string> named, lasting;
	// Splits at ", ". For "a, b" the first pass stores "a" and moves to 3; the second finds no
	// comma, takes the length 4 as the end, stores "b" and moves to 6, which ends the loop.
	for (size_t at = 0; at <= line.size();) {
		// find gives npos after the last name, and min turns that into the line's length. Without
		// it, comma + 2 would wrap round to a small number and the loop would start again.
		size_t comma = std::min(line.find(", ", at), line.size());
		named.insert(line.substr(at, comma - at));
		at = comma + 2;
	}
	// The other side comes from the catalog's own flag, so a new lasting operation fails this test
	// until the help text names it.
	for (const ctl::Op &op : ctl::catalog())
		if (op.lasting)
			lasting.insert(op.name);
	// Equality works in both directions: it catches an operation missing from the help and a name
	// listed there that does not need --yes. Sets make the order irrelevant.
	EXPECT_EQ(named, lasting) << line;
}

// Each failure by its family's name for the code, beside the number.
TEST_F(Ctl, AFailureIsNamedOnStandardError)
{
	const struct {
		Args call;
		// Null for calls that fail, or succeed, with no help from the fake kernel side.
		const char *fake; // a fake kernel file that makes the call fail
		const char *out;
		// Empty for a call that succeeds. The set_full_load_enable row is there to show that
		// success leaves standard error silent.
		const char *err;
	} cases[] = {
		{{"get_wan_cfg", "2"}, nullptr, "get_wan_cfg: status 3 bad_index\n",
		 "pelorixctl: get_wan_cfg failed: status 3 bad_index (invalid SSID/WAN index or missing record)\n"},
		{{"get_dev_name", "02:00:00:00:00:99"}, nullptr, "get_dev_name: status 4 not_found\n",
		 "pelorixctl: get_dev_name failed: status 4 not_found (unknown device, or not seen by get_devs_cfg in "
		 "this process)\n"},
		{{"set_full_load_enable", "1"}, nullptr, "set_full_load_enable: status 0 ok\n", ""},
		{{"macfilter_enable", "1"}, "netlink-30.fail", "macfilter_enable: status -1 failed\n",
		 "pelorixctl: macfilter_enable failed: status -1 failed (the operation failed)\n"},
	};
	for (const auto &c : cases) {
		if (c.fake)
			sim::write_fake(c.fake, "socket");
		ctltest::Run r = run_ctl(with({"-q"}, c.call));
		// Removed straight after the run, because the rows share one simulator without a reset and
		// a later one must not meet this failure.
		if (c.fake)
			sim::remove_fake(c.fake);
		// The expected exit status follows from the expected error text: 1 if there is any,
		// otherwise 0. The library's own code, such as 4 or -1, stays in the printed lines.
		EXPECT_EQ(r.exit_code, c.err[0] ? 1 : 0) << c.call[0];
		EXPECT_EQ(r.out, c.out);
		EXPECT_EQ(r.err, c.err);
	}
}

// A chain stops at its first failure, so a later call that only makes
// sense after the failed one never reaches the router; -k runs it anyway.
TEST_F(Ctl, AChainStopsAtTheFirstFailureUnlessKeepGoing)
{
	// The first call fails because WAN index 2 is not valid. The second would work alone, so
	// whether it ran depends only on how the chain treats the failure.
	const Args chain = {"get_wan_cfg", "2", "+", "set_led_switch", "0"};
	ctltest::Run stopped = run_ctl(with({"--json", "-q"}, chain));
	EXPECT_EQ(stopped.exit_code, 1);
	EXPECT_EQ(stopped.out, "{\"operation\":\"get_wan_cfg\",\"status\":3,\"status_name\":\"bad_index\"}\n");
	EXPECT_NE(stopped.err.find("chain stopped after get_wan_cfg; 1 call(s) not run (-k runs them)"),
		  std::string::npos) << stopped.err;
	// The message alone would not prove it: this checks at the daemon that the LED was left as it
	// was.
	EXPECT_TRUE(sim::requests("dralod.ledswitch", "set").empty());

	for (const char *keep : {"-k", "--keep-going"}) {
		// Both spellings are tried, and each must send one request of its own. Without the reset
		// the second would count two.
		sim::reset();
		ctltest::Run all = run_ctl(with({"--json", "-q", keep}, chain));
		// Still 1, although the last call succeeded: going on after a failure does not hide it
		// from the caller.
		EXPECT_EQ(all.exit_code, 1) << keep;
		EXPECT_NE(all.out.find("{\"operation\":\"set_led_switch\",\"status\":0,"), std::string::npos) << all.out;
		EXPECT_EQ(sim::requests("dralod.ledswitch", "set").size(), 1u) << keep;
	}
}

// -s reaches the library through PELORIX_UBUS_SOCKET; a socket where no
// broker listens is named as the reason calls fail.
TEST_F(Ctl, SocketOptionNamesTheBroker)
{
	const std::string real = PELORIX_UBUS_DEFAULT_SOCKET;
	for (const Args &options : {Args{"-s", real}, Args{"--socket=" + real}, Args{"--socket", real}}) {
		ctltest::Run r = run_ctl(with(options, {"-q", "set_led_switch", "0"}));
		EXPECT_EQ(r.exit_code, 0) << options[0] << "\n" << r.err;
	}
	EXPECT_EQ(sim::requests("dralod.ledswitch", "set").size(), 3u);

	sim::reset();
	std::string none = sim::fake_path("none.sock");
	ctltest::Run r = run_ctl({"-q", "-s", none, "set_led_switch", "0", "+", "get_led_switch"});
	EXPECT_EQ(r.exit_code, 1);
	EXPECT_NE(r.err.find("pelorixctl: set_led_switch failed: status 1 failed"), std::string::npos) << r.err;
	EXPECT_NE(r.err.find("pelorixctl: no broker answers at " + none + " (-s PATH names another socket)"),
		  std::string::npos) << r.err;
	EXPECT_TRUE(sim::requests().empty());
}

// With the broker up, a failed lookup names the object the daemon did
// not put on the bus.
TEST_F(Ctl, AnObjectMissingFromTheBusIsNamed)
{
	sim::fault({.object = "dralod.devinfo", .kind = sim::FaultKind::Absent});
	ctltest::Run r = run_ctl({"get_router_sn"});
	EXPECT_EQ(r.exit_code, 1);
	EXPECT_EQ(r.err, "pelorixctl: get_router_sn failed: status 1 failed (null argument, request not run, or system "
			 "failure)\npelorixctl: object dralod.devinfo not found on the bus at /var/run/ubus/ubus.sock (is the "
			 "daemon running?)\n");
}

// Figures print with their unit, neighbour slots with their band.
TEST_F(Ctl, UnitsAndBandsPrintBesideTheFigures)
{
	ctltest::Run mem = run_ctl({"get_mem_cfg"});
	EXPECT_NE(mem.out.find(" (MB, 10^6 bytes)\n"), std::string::npos) << mem.out;
	ctltest::Run adj = run_ctl({"get_adj_wifi_devs"});
	EXPECT_NE(adj.out.find("    slot  band    ssid"), std::string::npos) << adj.out;
	EXPECT_NE(adj.out.find("    15    5ghz    Flat-3B-5G"), std::string::npos) << adj.out;
	EXPECT_NE(adj.out.find("  slots  18 (15 plus the 5 GHz neighbours"), std::string::npos) << adj.out;
	ctltest::Run wan = run_ctl({"get_wan_cfg", "1"});
	EXPECT_NE(wan.out.find("conn_type      pppoe\n"), std::string::npos) << wan.out;
}

// Texts travel in --json without loss: bytes that are not UTF-8 come back
// in the hex twin.
TEST_F(Ctl, JsonKeepsTextsThatAreNotUtf8)
{
	// The literal is split before "bad" because b, a and d are hex digits: written in one piece,
	// the \x80 escape would take them in as well.
	ctltest::Run r = run_ctl({"--json", "-q", "set_name", "\xff\xfe\x80" "bad", "+", "get_name"});
	EXPECT_EQ(r.exit_code, 0) << r.err;
	// Each invalid byte becomes one U+FFFD, written here as ef bf bd. Three of them look alike in
	// the name, so the original bytes ff fe 80 and then 62 61 64 for "bad" are only in name_hex.
	EXPECT_NE(r.out.find("\"name\":\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" "bad\",\"name_hex\":\"fffe80626164\"}"),
		  std::string::npos) << r.out;

	// A new process no longer has the name set above, so only the layout is checked: tabs and line
	// breaks in place of one line per object.
	ctltest::Run pretty = run_ctl({"--pretty", "-q", "get_name"});
	EXPECT_EQ(pretty.exit_code, 0);
	EXPECT_NE(pretty.out.find("{\n\t\"operation\":\t\"get_name\",\n"), std::string::npos) << pretty.out;
}

TEST_F(Ctl, OptionsEndAndTakeTheirValueInline)
{
	// "--" must work with and without options before it. LIBPELORIX is a string literal, so the
	// compiler joins it to "--lib=" into a single argument.
	for (const Args &options : {Args{"--"}, Args{"-q", "--"}, Args{"--lib=" LIBPELORIX, "-q"}}) {
		ctltest::Run r = run_ctl(with(options, {"get_led_switch"}));
		EXPECT_EQ(r.exit_code, 0) << options[0] << "\n" << r.err;
		// Without --json the output begins with a plain status line. Only that start is compared,
		// as the switch's value follows it.
		EXPECT_EQ(r.out.rfind("get_led_switch: status 0 ok\n", 0), 0u) << r.out;
	}
	// After "--" a word is the operation even when it looks like an option.
	ctltest::Run r = run_ctl({"--", "--json"});
	// Status 2 with the word named as an operation shows that it was not taken as the JSON option,
	// which would have left the command line without an operation.
	EXPECT_EQ(r.exit_code, 2);
	EXPECT_NE(r.err.find("unknown operation '--json'"), std::string::npos) << r.err;
}

// Both versions come from one macro here, so the test also fails if the library that gets loaded
// is from another build with a different version.
TEST_F(Ctl, VersionNamesToolAndLoadedLibrary)
{
	ctltest::Run r = run_ctl({"--version"});
	EXPECT_EQ(r.exit_code, 0);
	// Stops at the opening bracket, because what follows it is not fixed by this test.
	EXPECT_EQ(r.out.rfind("pelorixctl " PELORIX_VERSION_STRING "\nlibpelorix " PELORIX_VERSION_STRING " (", 0), 0u)
		<< r.out;
	ctltest::Run missing = run_ctl({"--lib=/nonexistent/libpelorix.so", "--version"});
	// The message is looked for on standard output, as part of the version text, where an ordinary
	// call reports the same trouble on standard error. The exit status is 3 in both cases.
	EXPECT_EQ(missing.exit_code, 3);
	EXPECT_NE(missing.out.find("libpelorix not loaded: "), std::string::npos) << missing.out;
}

// A survey the driver refused leaves the list unwritten: a failure, even
// though the driver's status byte is not negative.
TEST_F(Ctl, RefusedSurveyExitsWithOne)
{
	// Two scripts for the fake driver, both of which make the scan fail. The driver's answer in
	// these cases is not negative, so the tool cannot tell failure by the sign alone.
	for (const char *script : {"status keep\n", "status 3\n"}) {
		wlan_fake::reset();
		wlan_fake::write("wlan.scan", script);
		ctltest::Run r = run_ctl({"--json", "-q", "do_wl_scan", "wlan0"});
		EXPECT_EQ(r.exit_code, 1) << script;
		// The member must be missing altogether: an empty list would read as a survey that worked
		// and found no networks.
		EXPECT_EQ(r.out.find("aps"), std::string::npos) << r.out;
		EXPECT_NE(r.err.find("pelorixctl: do_wl_scan failed: the driver refused or did not finish"),
			  std::string::npos) << r.err;
	}
	// An interface that is not one of the wireless ones used above must fail as well. Only the
	// exit status is fixed here, not the wording.
	ctltest::Run eth = run_ctl({"-q", "do_wl_scan", "eth0"});
	EXPECT_EQ(eth.exit_code, 1) << eth.out;
}

// Status 3 sets a library that cannot be loaded apart from a failed call, 1, and a refused command
// line, 2. The path given with --lib is named in the error so the user can see which file was
// tried.
TEST_F(Ctl, MissingLibraryExitsWithThree)
{
	ctltest::Run r = run_ctl({"--lib", "/nonexistent/libpelorix.so", "get_router_sn"});
	EXPECT_EQ(r.exit_code, 3);
	EXPECT_NE(r.err.find("cannot load /nonexistent/libpelorix.so"), std::string::npos) << r.err;
}

// The tables name only what the library exports.
TEST(Catalog, EveryOperationIsExportedByTheLibrary)
{
	// RTLD_NOW resolves the library's functions at once, so a missing dependency is reported here
	// and not at some later call. RTLD_LOCAL keeps its symbols out of the test program's own
	// lookups.
	void *lib = dlopen(LIBPELORIX, RTLD_NOW | RTLD_LOCAL);
	// The test must stop on a null handle: on Linux dlsym takes null as a search of the whole
	// program, so the checks below would no longer speak about this library.
	ASSERT_NE(lib, nullptr) << dlerror();
	// An operation's name is also the symbol it calls, so a typing error in the catalog shows up
	// here by name and not as a failure when a user runs it.
	for (const ctl::Op &op : ctl::catalog())
		EXPECT_NE(dlsym(lib, op.name), nullptr) << op.name;
	dlclose(lib);
}

} // namespace
