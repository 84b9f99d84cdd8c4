// The simulated management daemon as a ubus peer: reply envelopes, writes
// that later reads show, the requests it records, faults and state seeding.
#include <algorithm>
#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

extern "C" {
#include <libubus.h>
}

#include "pelorix.h"
#include "bridge/requests.h"
#include "raw_client.h"
#include "support/sim.h"

namespace {

using sim::Field;

// Exercises the simulated daemon from the client side: tests look up objects and invoke methods,
// then check the status, the reply rows and the request log. A reply is flattened into rows
// addressed by path, such as dralod.laninfo[4].idx, with type and value held as text. The
// simulator's state outlives a single test, so the fixture resets it first; within a test, writes,
// faults and seeded state take effect in call order. Three parameter tables cover reads, writes
// and faults, and each row runs as a test of its own.
class Daemon : public testing::Test {
protected:
	void SetUp() override { sim::reset(); }
};

// Renders a reply for failure messages, one line per row, so that a missing path can be compared
// with the paths that did arrive.
std::string show(const Reply &r)
{
	std::string s = "status " + std::to_string(r.status) + "\n";
	for (const Field &f : r.rows)
		s += "  " + f.name + " " + f.type + " \"" + f.value + "\"\n";
	return s;
}

void expect_row(const Reply &r, const std::string &path, const std::string &type,
		const std::string &value)
{
	std::optional<Field> f = r.at(path);
	// Guards the dereferences below against an empty optional. A fatal assertion leaves only this
	// helper; the calling test carries on with its next statement.
	ASSERT_TRUE(f) << path << " missing in\n" << show(r);
	EXPECT_EQ(f->type, type) << path;
	EXPECT_EQ(f->value, value) << path;
}

TEST_F(Daemon, RegistersEveryContractObjectAndOnePerDevice)
{
	// Device objects are named after the device's idx, not its place in the list. The fixture has
	// devices 1, 2, 3, 5 and 8, so the last one is entry [4] of the list but object
	// dralod.laninfo.8.
	for (const char *object :
	     {"dralod.devinfo", "dralod.waninfo", "dralod.laninfo", "dralod.wifi", "dralod.wifi.1",
	      "dralod.wifi.2", "dralod.wifi.1.ap.1", "dralod.wifi.1.ap.4", "dralod.wifi.2.ap.1",
	      "dralod.wifi.2.ap.4", "dralod.wifi.blacklist", "dralod.ledswitch", "dralod.usb.samba",
	      "dralod.vorna.mf", "dralod.neighbourinfo", "dralod.laninfo.1", "dralod.laninfo.2",
	      "dralod.laninfo.3", "dralod.laninfo.5", "dralod.laninfo.8", "pelorix.sim"})
		EXPECT_EQ(lookup(object), UBUS_STATUS_OK) << object;
	// These names fall in gaps of the fixture: 4 lies between devices 3 and 5, 0 comes before the
	// first, and ap.2 is missing although ap.1 and ap.4 exist.
	for (const char *absent : {"dralod.laninfo.4", "dralod.laninfo.0", "dralod.wifi.1.ap.2"})
		EXPECT_EQ(lookup(absent), UBUS_STATUS_NOT_FOUND) << absent;
}

// Every object the library's requests may name is registered; a device's
// object by a device of the fixture.
TEST_F(Daemon, ServesEveryObjectOfTheLibrarysRequests)
{
	for (const RequestShape &r : request_shapes)
		for (const ObjectRow &object : r.objects) {
			std::string name = object.name;
			// An indexed name is a template holding %d. If one lacked it, find would return npos
			// and replace would throw, failing the test.
			if (object.kind == ObjectKind::indexed)
				name.replace(name.find("%d"), 2, "1"); // device 1 is in the fixture
			EXPECT_EQ(lookup(name), UBUS_STATUS_OK) << r.name << ": " << name;
		}
}

// One read and the single row it must contain. The value is written as text even where the type is
// INT32, because reply rows hold it that way.
struct ReadCase {
	const char *object;
	const char *method;
	std::vector<Field> send;
	const char *path;
	const char *type;
	const char *value;
};

class DaemonRead : public Daemon, public testing::WithParamInterface<ReadCase> {};

TEST_P(DaemonRead, AnswersInTheEnvelopeTheParsersExpect)
{
	const ReadCase &c = GetParam();
	Reply r = invoke(c.object, c.method, c.send);
	EXPECT_EQ(r.status, UBUS_STATUS_OK);
	expect_row(r, c.path, c.type, c.value);
}

// Replies are wrapped in a key named after the object, and list entries under it count from 0, so
// laninfo[4] is the fifth device, whose idx is 8. Types belong to the contract as much as values
// do: onlinetime is INT32 while bytessent is a STRING of digits, and a policy-based blobmsg parser
// treats a field of the wrong type as absent.
INSTANTIATE_TEST_SUITE_P(Contract, DaemonRead, testing::Values(
	ReadCase{"dralod.devinfo", "get", {}, "dralod.devinfo.sn", "STRING", "KV5093D2145000731"},
	ReadCase{"dralod.devinfo", "get", {}, "dralod.devinfo.model", "STRING", "KV5093"},
	ReadCase{"dralod.waninfo", "get", {}, "dralod.waninfo.onlinetime", "INT32", "86712"},
	ReadCase{"dralod.waninfo", "get", {}, "dralod.waninfo.bytessent", "STRING", "402653184"},
	ReadCase{"dralod.laninfo", "list", {}, "dralod.laninfo[4].idx", "INT32", "8"},
	ReadCase{"dralod.laninfo", "list", {}, "dralod.laninfo[4].usbandwidth", "INT32", "800"},
	ReadCase{"dralod.laninfo", "list", {}, "dralod.laninfo[0].uploadspeed", "STRING", "1520"},
	ReadCase{"dralod.laninfo", "list", {}, "dralod.laninfo[3].band", "STRING", "wire"},
	ReadCase{"dralod.wifi", "get", {}, "dralod.wifi.mirvosync", "STRING", "on"},
	ReadCase{"dralod.wifi.2", "get", {}, "dralod.wifi.2.currentchannel", "INT32", "149"},
	ReadCase{"dralod.wifi.1", "get", {}, "dralod.wifi.1.txpower", "STRING", "0"},
	ReadCase{"dralod.wifi.2.ap.4", "get", {}, "dralod.wifi.2.ap.4.hide", "INT32", "1"},
	ReadCase{"dralod.wifi.1.ap.1", "get", {}, "dralod.wifi.1.ap.1.auth", "STRING", "wpa2psk"},
	ReadCase{"dralod.wifi.blacklist", "list", {}, "dralod.wifi.blacklist[1].idx", "INT32", "2"},
	ReadCase{"dralod.ledswitch", "get", {}, "dralod.ledswitch.status", "STRING", "on"},
	ReadCase{"dralod.usb.samba", "get", {}, "dralod.usb.samba.enable", "INT32", "1"},
	ReadCase{"dralod.vorna.mf", "wancfg", {}, "dralod.vorna.mf.mtu", "INT32", "1492"},
	ReadCase{"dralod.vorna.mf", "protocol_switch", {}, "dralod.vorna.mf.telnetenable", "INT32", "1"},
	ReadCase{"dralod.vorna.mf", "protocol_account", {}, "dralod.vorna.mf.telnet_user", "STRING", "admin"},
	// The device type answers at the top level; MACs match whatever their case.
	ReadCase{"dralod.vorna.mf", "devcfg", {{"mac", "STRING", "5e:11:a0:3b:7c:03"}}, "os_type", "INT32", "1"},
	ReadCase{"dralod.vorna.mf", "devcfg", {{"mac", "STRING", "5E:11:A0:3B:7C:05"}}, "devtype", "INT32", "4"},
	ReadCase{"dralod.neighbourinfo", "get", {}, "dralod.neighbourinfo[4].band", "STRING", "5G"},
	ReadCase{"dralod.neighbourinfo", "get", {}, "dralod.neighbourinfo[1].rssi", "INT32", "-48"}));

TEST_F(Daemon, DevTypeOfAnUnknownDeviceIsAnEmptyAnswer)
{
	// An unknown MAC is not reported as an error. The status stays OK and there are no rows, so a
	// caller has to notice the missing fields.
	Reply r = invoke("dralod.vorna.mf", "devcfg", {{"mac", "STRING", "02:00:00:00:00:99"}});
	EXPECT_EQ(r.status, UBUS_STATUS_OK);
	EXPECT_TRUE(r.rows.empty()) << show(r);
}

TEST_F(Daemon, RecordsEveryRequestWithItsTypedFieldsInOrder)
{
	invoke("dralod.devinfo", "get");
	// Negative numbers must be logged with their sign: -1 stays "-1" and does not turn into a
	// large unsigned value.
	invoke("dralod.laninfo.8", "set", {{"dsbandwidth", "INT32", "0"}, {"usbandwidth", "INT32", "-1"}});
	invoke("dralod.vorna.mf", "upgrade", {{"downurl", "STRING", "http://fw.example/kv.bin"}, {"isreboot", "STRING", "0"}});

	std::vector<sim::Request> want = {
		{"dralod.devinfo", "get", {}},
		{"dralod.laninfo.8", "set", {{"dsbandwidth", "INT32", "0"}, {"usbandwidth", "INT32", "-1"}}},
		{"dralod.vorna.mf", "upgrade", {{"downurl", "STRING", "http://fw.example/kv.bin"}, {"isreboot", "STRING", "0"}}},
	};
	// Vector equality also compares order, both of the requests and of the fields inside them.
	EXPECT_EQ(sim::requests(), want);
	// The log can be narrowed by object, or by object and method. A pair that was never invoked
	// gives an empty list, even though dralod.devinfo did receive a get.
	EXPECT_EQ(sim::requests("dralod.laninfo.8"), (std::vector<sim::Request>{want[1]}));
	EXPECT_TRUE(sim::requests("dralod.devinfo", "set").empty());
}

TEST_F(Daemon, RefusesButRecordsAMethodOutsideTheContract)
{
	Reply r = invoke("dralod.devinfo", "set", {{"sn", "STRING", "forged"}});
	EXPECT_EQ(r.status, UBUS_STATUS_METHOD_NOT_FOUND);
	// Compared before the next invoke, since that read would be logged too. The read then shows
	// that the refused write left the serial number alone.
	EXPECT_EQ(sim::requests(), (std::vector<sim::Request>{{"dralod.devinfo", "set", {{"sn", "STRING", "forged"}}}}));
	expect_row(invoke("dralod.devinfo", "get"), "dralod.devinfo.sn", "STRING", "KV5093D2145000731");
}

TEST_F(Daemon, ResetForgetsRequestsFaultsAndWrites)
{
	// This call and the next leave one of each thing a reset has to clear: a logged request, a
	// changed LED status and a fault without a use limit.
	invoke("dralod.ledswitch", "set", {{"status", "STRING", "off"}});
	sim::fault({.object = "dralod.devinfo", .kind = sim::FaultKind::Missing});
	sim::reset();
	// Has to come before the two reads below, which add requests of their own.
	EXPECT_TRUE(sim::requests().empty());
	expect_row(invoke("dralod.ledswitch", "get"), "dralod.ledswitch.status", "STRING", "on");
	expect_row(invoke("dralod.devinfo", "get"), "dralod.devinfo.sn", "STRING", "KV5093D2145000731");
}

// One write and the read that must show its effect. The two may use different objects: a device is
// written through its own object but read back through the list.
struct WriteCase {
	const char *object;
	const char *method;
	std::vector<Field> send;
	const char *read_object;
	const char *read_method;
	const char *path;
	const char *type;
	const char *value; // nullptr: the path must be gone
};

class DaemonWrite : public Daemon, public testing::WithParamInterface<WriteCase> {};

TEST_P(DaemonWrite, ShowsInTheNextRead)
{
	const WriteCase &c = GetParam();
	// OK is expected even when the write matches nothing: deleting blacklist idx 9 succeeds and
	// leaves both entries in place.
	EXPECT_EQ(invoke(c.object, c.method, c.send).status, UBUS_STATUS_OK);
	Reply r = invoke(c.read_object, c.read_method);
	// A null value turns the row into a check for absence, and type is then not used.
	if (c.value)
		expect_row(r, c.path, c.type, c.value);
	else
		EXPECT_FALSE(r.at(c.path)) << show(r);
}

// Rows that repeat a write check another of its effects. Setting internetaccess on device 3 turns
// entry [2] to 1 while entry [3] keeps 2, so only the addressed device changes. curchannel and
// ssidindex are accepted on writing but must not appear when reading. A blacklist idx is not a
// position: a third entry gets idx 3, and once idx 1 is deleted, entry [0] is the one with idx 2.
// A delete can name its entry by idx or by mac.
INSTANTIATE_TEST_SUITE_P(Contract, DaemonWrite, testing::Values(
	WriteCase{"dralod.waninfo", "set", {{"pppoename", "STRING", "new@isp"}, {"pppoepwd", "STRING", "pw"}},
		  "dralod.waninfo", "get", "dralod.waninfo.pppoepwd", "STRING", "pw"},
	WriteCase{"dralod.laninfo.8", "set", {{"usbandwidth", "INT32", "0"}},
		  "dralod.laninfo", "list", "dralod.laninfo[4].usbandwidth", "INT32", "0"},
	WriteCase{"dralod.laninfo.3", "set", {{"internetaccess", "INT32", "1"}},
		  "dralod.laninfo", "list", "dralod.laninfo[2].internetaccess", "INT32", "1"},
	WriteCase{"dralod.laninfo.3", "set", {{"internetaccess", "INT32", "1"}},
		  "dralod.laninfo", "list", "dralod.laninfo[3].internetaccess", "INT32", "2"},
	WriteCase{"dralod.wifi", "set", {{"wpsswitch", "STRING", "on"}},
		  "dralod.wifi", "get", "dralod.wifi.wpsswitch", "STRING", "on"},
	// A radio write names the channel twice; the read calls it currentchannel.
	WriteCase{"dralod.wifi.1", "set", {{"channel", "INT32", "11"}, {"curchannel", "INT32", "11"}, {"txpower", "STRING", "2"}},
		  "dralod.wifi.1", "get", "dralod.wifi.1.currentchannel", "INT32", "11"},
	WriteCase{"dralod.wifi.1", "set", {{"channel", "INT32", "11"}, {"curchannel", "INT32", "11"}},
		  "dralod.wifi.1", "get", "dralod.wifi.1.curchannel", nullptr, nullptr},
	WriteCase{"dralod.wifi.2.ap.1", "set", {{"ssidindex", "INT32", "3"}, {"enable", "STRING", "no"}},
		  "dralod.wifi.2.ap.1", "get", "dralod.wifi.2.ap.1.enable", "STRING", "no"},
	WriteCase{"dralod.wifi.2.ap.1", "set", {{"ssidindex", "INT32", "3"}, {"enable", "STRING", "no"}},
		  "dralod.wifi.2.ap.1", "get", "dralod.wifi.2.ap.1.ssidindex", nullptr, nullptr},
	WriteCase{"dralod.wifi.1.ap.4", "set", {{"ssid", "STRING", "Guest-Renamed"}, {"auth", "STRING", "share"}},
		  "dralod.wifi.1.ap.4", "get", "dralod.wifi.1.ap.4.auth", "STRING", "share"},
	WriteCase{"dralod.wifi.blacklist", "add", {{"mac", "STRING", "5E11A03B7C02"}, {"name", "STRING", "kitchen-phone"}},
		  "dralod.wifi.blacklist", "list", "dralod.wifi.blacklist[2].idx", "INT32", "3"},
	WriteCase{"dralod.wifi.blacklist", "add", {{"mac", "STRING", "5E11A03B7C02"}, {"name", "STRING", "kitchen-phone"}},
		  "dralod.wifi.blacklist", "list", "dralod.wifi.blacklist[2].mac", "STRING", "5E11A03B7C02"},
	// Adding a listed MAC again renames it instead of listing it twice.
	WriteCase{"dralod.wifi.blacklist", "add", {{"mac", "STRING", "7a0b33c1d2e4"}, {"name", "STRING", "cam"}},
		  "dralod.wifi.blacklist", "list", "dralod.wifi.blacklist[2]", nullptr, nullptr},
	WriteCase{"dralod.wifi.blacklist", "delete", {{"idx", "INT32", "1"}},
		  "dralod.wifi.blacklist", "list", "dralod.wifi.blacklist[0].idx", "INT32", "2"},
	WriteCase{"dralod.wifi.blacklist", "delete", {{"mac", "STRING", "7a0b33c1d2f9"}, {"name", "STRING", "x"}},
		  "dralod.wifi.blacklist", "list", "dralod.wifi.blacklist[1]", nullptr, nullptr},
	WriteCase{"dralod.wifi.blacklist", "delete", {{"idx", "INT32", "9"}},
		  "dralod.wifi.blacklist", "list", "dralod.wifi.blacklist[1].idx", "INT32", "2"},
	WriteCase{"dralod.ledswitch", "set", {{"status", "STRING", "off"}},
		  "dralod.ledswitch", "get", "dralod.ledswitch.status", "STRING", "off"},
	WriteCase{"dralod.usb.samba", "set", {{"enable", "INT32", "0"}},
		  "dralod.usb.samba", "get", "dralod.usb.samba.enable", "INT32", "0"},
	WriteCase{"dralod.usb.samba", "set", {{"username", "STRING", "media"}},
		  "dralod.usb.samba", "get", "dralod.usb.samba.username", "STRING", "media"},
	WriteCase{"dralod.vorna.mf", "set_wancfg", {{"dns1", "STRING", "9.9.9.9"}, {"dns2", "STRING", "1.1.1.1"}},
		  "dralod.vorna.mf", "wancfg", "dralod.vorna.mf.dns2", "STRING", "1.1.1.1"},
	// The WAN status reports the servers set through the WAN configuration.
	WriteCase{"dralod.vorna.mf", "set_wancfg", {{"dns1", "STRING", "9.9.9.9"}, {"dns2", "STRING", "1.1.1.1"}},
		  "dralod.waninfo", "get", "dralod.waninfo.dns1", "STRING", "9.9.9.9"},
	WriteCase{"dralod.vorna.mf", "set_protocol_switch", {{"telnetenable", "INT32", "0"}},
		  "dralod.vorna.mf", "protocol_switch", "dralod.vorna.mf.telnetenable", "INT32", "0"},
	WriteCase{"dralod.vorna.mf", "set_protocol_account", {{"ftp_password", "STRING", "s3cret"}},
		  "dralod.vorna.mf", "protocol_account", "dralod.vorna.mf.ftp_password", "STRING", "s3cret"},
	WriteCase{"dralod.vorna.mf", "set_protocol_account", {{"ftp_password", "STRING", "s3cret"}},
		  "dralod.vorna.mf", "protocol_account", "dralod.vorna.mf.ftp_user", "STRING", "ftpuser"}));

TEST_F(Daemon, UpgradeIsKeptInTheState)
{
	// The effect is looked up in the state dump, under an upgrade key of the same object that
	// received the call.
	invoke("dralod.vorna.mf", "upgrade", {{"downurl", "STRING", "http://fw.example/kv.bin"}, {"isreboot", "STRING", "0"}});
	cJSON *state = cJSON_Parse(sim::state().c_str());
	ASSERT_NE(state, nullptr);
	// The cJSON lookups return null for a null parent or a missing key, so an absent upgrade ends
	// in a failed string comparison and not in a crash.
	cJSON *upgrade = cJSON_GetObjectItem(cJSON_GetObjectItem(state, "dralod.vorna.mf"), "upgrade");
	EXPECT_STREQ(cJSON_GetStringValue(cJSON_GetObjectItem(upgrade, "downurl")), "http://fw.example/kv.bin");
	EXPECT_STREQ(cJSON_GetStringValue(cJSON_GetObjectItem(upgrade, "isreboot")), "0");
	// Frees the whole tree, including upgrade and the strings borrowed from it, so it has to
	// follow their last use.
	cJSON_Delete(state);
}

// A fault to install, the request made under it and the one row to check. The label becomes part
// of the test name, so it must be unique in the table and use only letters, digits and
// underscores.
struct FaultCase {
	const char *label;
	sim::Fault fault;
	const char *object;
	const char *method;
	const char *path;
	const char *type;  // nullptr: the path must be absent
	const char *value;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// FaultCase. Without it, a failure would print the struct as raw bytes.
void PrintTo(const FaultCase &c, std::ostream *os)
{
	*os << c.label;
}

class DaemonFault : public Daemon, public testing::WithParamInterface<FaultCase> {};

TEST_P(DaemonFault, BendsTheAnswer)
{
	const FaultCase &c = GetParam();
	// Must precede the invoke. No row limits its uses, so the fault lasts until the reset before
	// the next test.
	sim::fault(c.fault);
	Reply r = invoke(c.object, c.method);
	// The type decides here, not the value, because a row may expect an empty value: a table that
	// is still present reads as TABLE with "".
	if (c.type)
		expect_row(r, c.path, c.type, c.value);
	else
		EXPECT_FALSE(r.at(c.path)) << show(r);
}

using K = sim::FaultKind;

// Without fields, Missing removes everything inside the table but keeps the table; without an
// object, a fault applies to whichever object is asked. LongText pads with x and does not shorten:
// "KV5093" at length 12 gains six, "unknown-cam" has 11 characters, so length 8 leaves it alone
// and 14 adds three. WrongType converts the value as well, so load "23" becomes the number 23.
// NonTable puts a string at [1], which moves device 2 from [1] to [2].
INSTANTIATE_TEST_SUITE_P(Kinds, DaemonFault, testing::Values(
	FaultCase{"MissingNamed", {.object = "dralod.devinfo", .kind = K::Missing, .fields = {"sn"}},
		  "dralod.devinfo", "get", "dralod.devinfo.sn", nullptr, nullptr},
	FaultCase{"MissingNamedKeepsOthers", {.object = "dralod.devinfo", .kind = K::Missing, .fields = {"sn"}},
		  "dralod.devinfo", "get", "dralod.devinfo.mac", "STRING", "0A:7C:19:4E:20:00"},
	FaultCase{"MissingAllKeepsTheTable", {.object = "dralod.devinfo", .kind = K::Missing},
		  "dralod.devinfo", "get", "dralod.devinfo", "TABLE", ""},
	FaultCase{"MissingAllEmptiesIt", {.object = "dralod.devinfo", .kind = K::Missing},
		  "dralod.devinfo", "get", "dralod.devinfo.vendor", nullptr, nullptr},
	FaultCase{"MissingInEveryEntry", {.object = "dralod.laninfo", .kind = K::Missing, .fields = {"hostname"}},
		  "dralod.laninfo", "list", "dralod.laninfo[3].hostname", nullptr, nullptr},
	FaultCase{"WrongTypeIntAsString", {.object = "dralod.wifi.1.ap.1", .kind = K::WrongType, .fields = {"hide"}},
		  "dralod.wifi.1.ap.1", "get", "dralod.wifi.1.ap.1.hide", "STRING", "0"},
	FaultCase{"WrongTypeStringAsInt", {.object = "dralod.wifi.1", .kind = K::WrongType, .fields = {"load"}},
		  "dralod.wifi.1", "get", "dralod.wifi.1.load", "INT32", "23"},
	FaultCase{"WrongTypeOnlyNamed", {.object = "dralod.wifi.1", .kind = K::WrongType, .fields = {"load"}},
		  "dralod.wifi.1", "get", "dralod.wifi.1.currentchannel", "INT32", "6"},
	FaultCase{"LongText", {.object = "dralod.devinfo", .kind = K::LongText, .fields = {"model"}, .length = 12},
		  "dralod.devinfo", "get", "dralod.devinfo.model", "STRING", "KV5093xxxxxx"},
	FaultCase{"LongTextInEntries", {.object = "dralod.wifi.blacklist", .kind = K::LongText, .length = 8},
		  "dralod.wifi.blacklist", "list", "dralod.wifi.blacklist[0].name", "STRING", "unknown-cam"},
	FaultCase{"LongTextPadsShortOnes", {.object = "dralod.wifi.blacklist", .kind = K::LongText, .length = 14},
		  "dralod.wifi.blacklist", "list", "dralod.wifi.blacklist[0].name", "STRING", "unknown-camxxx"},
	FaultCase{"Extra", {.object = "dralod.ledswitch", .kind = K::Extra},
		  "dralod.ledswitch", "get", "dralod.ledswitch.pelorix_extra_number", "INT32", "12345"},
	FaultCase{"ExtraKeepsTheRealField", {.object = "dralod.ledswitch", .kind = K::Extra},
		  "dralod.ledswitch", "get", "dralod.ledswitch.status", "STRING", "on"},
	FaultCase{"NonTable", {.object = "dralod.laninfo", .kind = K::NonTable},
		  "dralod.laninfo", "list", "dralod.laninfo[1]", "STRING", "not a table"},
	FaultCase{"NonTableKeepsTheTables", {.object = "dralod.laninfo", .kind = K::NonTable},
		  "dralod.laninfo", "list", "dralod.laninfo[2].idx", "INT32", "2"},
	// STRING "x" = "y": 83 00 00 0a, name header 00 01 'x' 00, value 'y' 00, padding.
	FaultCase{"Raw", {.object = "dralod.devinfo", .kind = K::Raw, .hex = "8300000a 00017800 79000000"},
		  "dralod.devinfo", "get", "x", "STRING", "y"},
	FaultCase{"RawReplacesTheAnswer", {.object = "dralod.devinfo", .kind = K::Raw, .hex = "8300000a 00017800 79000000"},
		  "dralod.devinfo", "get", "dralod.devinfo", nullptr, nullptr},
	FaultCase{"ScopedToItsMethod", {.object = "dralod.vorna.mf", .method = "wancfg", .kind = K::Missing},
		  "dralod.vorna.mf", "protocol_switch", "dralod.vorna.mf.ftpenable", "INT32", "0"},
	FaultCase{"ScopedToItsObject", {.object = "dralod.wifi.1", .kind = K::Missing},
		  "dralod.wifi.2", "get", "dralod.wifi.2.mode", "STRING", "ac"},
	FaultCase{"AnyObject", {.kind = K::Missing, .fields = {"mode"}},
		  "dralod.wifi.2", "get", "dralod.wifi.2.mode", nullptr, nullptr}),
	[](const auto &info) { return std::string(info.param.label); });

TEST_F(Daemon, OversizeFault)
{
	sim::fault({.object = "dralod.devinfo", .kind = K::Oversize, .size = 600000});
	Reply r = invoke("dralod.devinfo", "get");
	EXPECT_EQ(r.status, UBUS_STATUS_OK);
	// A lower bound, as the reply also carries its real fields. The serial number below must
	// survive, so the fault adds bulk without replacing the data.
	EXPECT_GE(r.bytes, 600000u);
	expect_row(r, "dralod.devinfo.sn", "STRING", "KV5093D2145000731");
}

TEST_F(Daemon, StatusFaultStillSendsTheData)
{
	// An error status does not imply an empty reply. The rows arrive as usual, so a client has to
	// look at the status and cannot judge by the data alone.
	sim::fault({.object = "dralod.devinfo", .kind = K::Status, .status = UBUS_STATUS_INVALID_ARGUMENT});
	Reply r = invoke("dralod.devinfo", "get");
	EXPECT_EQ(r.status, UBUS_STATUS_INVALID_ARGUMENT);
	expect_row(r, "dralod.devinfo.sn", "STRING", "KV5093D2145000731");
}

TEST_F(Daemon, FaultLastsForItsTimesThenTheNewestWins)
{
	sim::fault({.object = "dralod.devinfo", .kind = K::Missing, .fields = {"sn"}});
	// The newer fault hides the older one while its two uses last; they do not combine. Reads one
	// and two lose mac but keep sn. The third finds this fault used up and falls back to the older
	// one, which has no limit, so mac returns and sn disappears.
	sim::fault({.object = "dralod.devinfo", .kind = K::Missing, .fields = {"mac"}, .times = 2});
	for (int i = 0; i < 2; i++) {
		Reply r = invoke("dralod.devinfo", "get");
		EXPECT_FALSE(r.at("dralod.devinfo.mac")) << i;
		EXPECT_TRUE(r.at("dralod.devinfo.sn")) << i;
	}
	Reply after = invoke("dralod.devinfo", "get");
	EXPECT_TRUE(after.at("dralod.devinfo.mac"));
	EXPECT_FALSE(after.at("dralod.devinfo.sn"));
}

TEST_F(Daemon, SilentFaultNeverAnswersButStillApplies)
{
	// One use is enough for the write. With no limit, the read that checks the LED below would go
	// unanswered too.
	sim::fault({.object = "dralod.ledswitch", .kind = K::Silent, .times = 1});
	// The last argument bounds the wait, so the test does not sit through the default one for an
	// answer that never comes.
	Reply r = invoke("dralod.ledswitch", "set", {{"status", "STRING", "off"}}, 300);
	EXPECT_EQ(r.status, UBUS_STATUS_TIMEOUT);
	EXPECT_TRUE(r.rows.empty());
	// A timeout does not tell the caller that the write failed: the status did change to off, only
	// the reply was withheld.
	expect_row(invoke("dralod.ledswitch", "get"), "dralod.ledswitch.status", "STRING", "off");
}

TEST_F(Daemon, DelayedAnswerArrives)
{
	// The 50 ms delay fits within the default wait of invoke, so the late answer still arrives
	// complete and with status OK.
	sim::fault({.object = "dralod.devinfo", .kind = K::Delay, .ms = 50});
	Reply r = invoke("dralod.devinfo", "get");
	EXPECT_EQ(r.status, UBUS_STATUS_OK);
	expect_row(r, "dralod.devinfo.sn", "STRING", "KV5093D2145000731");
}

TEST_F(Daemon, SeededStateBringsItsDeviceObjects)
{
	// Starts from the current state so that only the device list is replaced and the other objects
	// keep their fixture data.
	cJSON *state = cJSON_Parse(sim::state().c_str());
	ASSERT_NE(state, nullptr);
	cJSON *devices = cJSON_CreateArray();
	// The idx values run from 1 to 45 without gaps, so device n is entry n-1 (device 45 is [44]),
	// and device 4, which the fixture lacks, comes into being.
	for (int i = 1; i <= 45; i++) {
		cJSON *d = cJSON_CreateObject();
		cJSON_AddNumberToObject(d, "idx", i);
		cJSON_AddStringToObject(d, "hostname", ("host-" + std::to_string(i)).c_str());
		// The array takes ownership of d, as state does of the array below, so neither is freed
		// separately.
		cJSON_AddItemToArray(devices, d);
	}
	cJSON_ReplaceItemInObject(state, "dralod.laninfo", devices);
	// The printed text is an allocation of its own, apart from the tree. It must last through
	// set_state and be released with cJSON_free.
	char *text = cJSON_Print(state);
	sim::set_state(text);
	cJSON_free(text);
	cJSON_Delete(state);

	// Looked up directly after set_state, so the device objects must already be registered when
	// that call returns.
	EXPECT_EQ(lookup("dralod.laninfo.45"), UBUS_STATUS_OK);
	EXPECT_EQ(lookup("dralod.laninfo.4"), UBUS_STATUS_OK);
	expect_row(invoke("dralod.laninfo", "list"), "dralod.laninfo[44].hostname", "STRING", "host-45");
	// A write through a seeded object must reach its own entry in the list, which shows that the
	// object is tied to the device and not merely registered.
	invoke("dralod.laninfo.45", "set", {{"hostname", "STRING", "renamed"}});
	expect_row(invoke("dralod.laninfo", "list"), "dralod.laninfo[44].hostname", "STRING", "renamed");

	// A reset also has to withdraw objects that came with the seeded state: device 45 goes, while
	// device 8, present in both states, is still found.
	sim::reset();
	EXPECT_EQ(lookup("dralod.laninfo.45"), UBUS_STATUS_NOT_FOUND);
	EXPECT_EQ(lookup("dralod.laninfo.8"), UBUS_STATUS_OK);
}

TEST_F(Daemon, RejectsAStateThatIsNotAJsonObject)
{
	// The array is cut short and cannot be parsed. The exception must leave the earlier state in
	// place, which the read below confirms.
	EXPECT_THROW(sim::set_state("[1, 2"), std::runtime_error);
	expect_row(invoke("dralod.devinfo", "get"), "dralod.devinfo.sn", "STRING", "KV5093D2145000731");
}

} // namespace
