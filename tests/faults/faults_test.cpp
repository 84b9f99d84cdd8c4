// The real library against a simulated router that goes wrong: a broker
// that dies or comes back, replies too large to pass, replies of every
// malformed shape, and firmware files that are missing or cut short.
#include "pelorix.h"

#include "faults/serial.h"
#include "faults/services.h"
#include "support/capture.h"
#include "support/hex.h"
#include "support/sim.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using faults::fixture_sn;
using faults::lookup_trace;
using faults::serial;
using faults::Serial;
using faults::untouched;

const std::string connect_trace = "Router_ubus(1357)-<deal_obj_message>\nget ubus id error";

bool devinfo_requested()
{
	return !sim::requests("dralod.devinfo", "get").empty();
}

using Faults = faults::ServicesUp;

TEST_F(Faults, BrokerGoneInTheMiddleOfARequest)
{
	sim::fault({.object = "dralod.devinfo", .method = "get", .kind = sim::FaultKind::Silent});
	Serial during;
	// Joined on the way out too, so a failure below reaches the test's report.
	faults::JoinedThread call([&] { during = serial(); });
	faults::wait_until(devinfo_requested, "the devinfo request");
	broker_->kill();
	call.join();
	// The request was made; its reply was lost with the broker.
	EXPECT_EQ(during.status, 0);
	EXPECT_EQ(during.sn, "");

	Serial after;
	sim::Output o = sim::capture([&] { after = serial(); });
	EXPECT_EQ(after.status, 1);
	EXPECT_EQ(after.sn, untouched);
	EXPECT_EQ(o.out, connect_trace);

	// A new broker knows no object until the daemon registers again.
	broker_.emplace(faults::Service::broker());
	o = sim::capture([&] { after = serial(); });
	EXPECT_EQ(after.status, 1);
	EXPECT_EQ(after.sn, untouched);
	EXPECT_EQ(o.out, lookup_trace);

	daemon_.emplace(faults::Service::daemon());
	after = serial();
	EXPECT_EQ(after.status, 0);
	EXPECT_EQ(after.sn, fixture_sn);
}

TEST_F(Faults, BrokerRestartedBetweenCalls)
{
	ASSERT_EQ(serial().sn, fixture_sn);
	daemon_->kill();
	broker_->kill();
	broker_.emplace(faults::Service::broker());
	daemon_.emplace(faults::Service::daemon());

	Serial s = serial();
	EXPECT_EQ(s.status, 0);
	EXPECT_EQ(s.sn, fixture_sn);
	EXPECT_EQ(sim::requests("dralod.devinfo", "get").size(), 1u);
	// A write reaches the new daemon whole.
	EXPECT_EQ(set_router_pppoe_conf("after-restart", "pw"), PELORIX_OK);
	std::vector<sim::Request> sets = sim::requests("dralod.waninfo", "set");
	ASSERT_EQ(sets.size(), 1u);
	EXPECT_EQ(sets[0].fields, (std::vector<sim::Field>{{"pppoename", "STRING", "after-restart"},
							   {"pppoepwd", "STRING", "pw"}}));
}

// Messages of up to 1 MiB pass. A larger reply never reaches the library:
// the stand-in daemon side refuses to send it, so the request ends without
// data and the next is fine. The system libubus sends it anyway and the
// broker drops the daemon for it; the request then ends at its time-out,
// as when the daemon dies (OwnerGone), so that build keeps only the first.
TEST_F(Faults, RepliesUpToTheMessageLimitPassLargerOnesAreDropped)
{
	const struct {
		int size;
		bool arrives;
	} cases[] = {
		{64 * 1024, true},
		{1024 * 1024 - 16 * 1024, true},
#ifndef PELORIX_UBUS_SYSTEM
		{1024 * 1024 + 16 * 1024, false},
		{4 * 1024 * 1024, false},
#endif
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.size);
		sim::fault({.object = "dralod.devinfo", .kind = sim::FaultKind::Oversize, .size = c.size,
			    .times = 1});
		Serial s = serial();
		EXPECT_EQ(s.status, 0);
		EXPECT_EQ(s.sn, c.arrives ? fixture_sn : "");
		EXPECT_EQ(serial().sn, fixture_sn);
	}
}

// A daemon that answers one request with data message after data message:
// below the byte cap the record is read, past it the request fails without
// touching the caller's buffer, and the next request is answered.
TEST_F(Faults, FloodedRepliesFailPastTheByteCap)
{
	// The system's ubusd drops what passes 1 MiB queued for a slow reader,
	// so how much of a flood arrives would depend on the machine's load:
	// the flood is played through our broker, which drops nothing.
	daemon_.reset();
	broker_.reset();
	broker_.emplace(faults::Service::own_broker());
	daemon_.emplace(faults::Service::daemon());
	const struct {
		int size;
		Serial read;
	} cases[] = {
		{64 * 1024, {PELORIX_OK, fixture_sn}},
		{PELORIX_UBUS_REPLY_BYTES_MAX - 4096, {PELORIX_OK, fixture_sn}},
		{PELORIX_UBUS_REPLY_BYTES_MAX + 4096, {PELORIX_FAIL, untouched}},
		{4 * PELORIX_UBUS_REPLY_BYTES_MAX, {PELORIX_FAIL, untouched}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.size);
		sim::fault({.object = "dralod.devinfo", .kind = sim::FaultKind::Flood, .size = c.size, .times = 1});
		Serial s = serial();
		EXPECT_EQ(s.status, c.read.status);
		EXPECT_EQ(s.sn, c.read.sn);
		EXPECT_EQ(serial().sn, fixture_sn);
	}
}

// Bytes of blobmsg lists, built by hand so they can be wrong.
std::string be32(uint32_t v)
{
	return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string pad4(std::string s)
{
	s.resize((s.size() + 3) / 4 * 4, '\0');
	return s;
}

constexpr uint32_t extended_bit = 0x80000000;
enum : uint32_t { ARRAY = 1, TABLE = 2, STRING = 3, INT32 = 5 };

// An attribute whose length field says payload.size() + 4 + skew.
std::string attr(uint32_t id, const std::string &payload, bool extended = true, int skew = 0)
{
	uint32_t len = uint32_t(int(payload.size()) + 4 + skew);
	return be32((extended ? extended_bit : 0) | id << 24 | len) + payload;
}

std::string name_header(const std::string &name)
{
	std::string n = {char(name.size() >> 8), char(name.size())};
	return pad4(n + name + '\0');
}

std::string field(uint32_t type, const std::string &name, const std::string &value)
{
	return pad4(attr(type, name_header(name) + value));
}

std::string text(const std::string &name, const std::string &value)
{
	return field(STRING, name, value + '\0');
}

std::string hex(const std::string &bytes)
{
	return sim::to_hex(bytes.data(), bytes.size());
}

std::string nested(int depth)
{
	std::string inner = text("sn", "DEEP");
	for (int i = 0; i < depth; i++)
		inner = field(TABLE, i ? "t" : "dralod.devinfo", inner);
	return inner;
}

struct Shape {
	const char *what;
	std::string bytes;
};

// Replies to "dralod.devinfo" "get" that must give no serial number.
std::vector<Shape> record_shapes()
{
	const std::string sn = text("sn", "SN-MALFORMED");
	return {
		{"no attribute", ""},
		{"one stray byte", std::string(1, '\x83')},
		{"length below the header", be32(extended_bit | TABLE << 24 | 2) + sn},
		{"length past the end", attr(TABLE, name_header("dralod.devinfo") + sn, true, 64)},
		{"name longer than the attribute",
		 attr(TABLE, std::string("\xff\xff", 2) + "dralod.devinfo" + std::string(2, '\0') + sn)},
		{"name without its NUL",
		 attr(TABLE, std::string("\x00\x10", 2) + "dralod.devinfoXX" + sn)},
		{"table without a name", attr(TABLE, sn, false)},
		{"table under another name", field(TABLE, "dralod.waninfo", sn)},
		{"array under the object's name", field(ARRAY, "dralod.devinfo", sn)},
		{"text under the object's name", text("dralod.devinfo", "sn")},
		{"serial without its NUL", field(TABLE, "dralod.devinfo", field(STRING, "sn", "SN-1234"))},
		{"serial as a number", field(TABLE, "dralod.devinfo", field(INT32, "sn", be32(77)))},
		{"serial number of two bytes", field(TABLE, "dralod.devinfo", field(INT32, "sn", "\x01\x02"))},
		{"table of garbage", field(TABLE, "dralod.devinfo", std::string(40, '\xA5'))},
		{"serial cut short", field(TABLE, "dralod.devinfo", sn.substr(0, sn.size() - 6))},
		{"two hundred levels deep", nested(200)},
	};
}

TEST_F(Faults, MalformedRecordRepliesGiveNothingAndLeaveTheStreamIntact)
{
	for (const Shape &s : record_shapes()) {
		SCOPED_TRACE(s.what);
		sim::fault({.object = "dralod.devinfo", .kind = sim::FaultKind::Raw, .hex = hex(s.bytes),
			    .times = 1});
		Serial got = serial();
		EXPECT_EQ(got.status, 0);
		EXPECT_EQ(got.sn, "");
		EXPECT_EQ(serial().sn, fixture_sn);
	}
}

std::string device(const std::string &mac)
{
	return field(TABLE, "", text("mac", mac) + field(INT32, "idx", be32(1)));
}

struct ListShape {
	const char *what;
	std::string bytes;
	size_t entries; // what survives: complete elements before the damage
};

// Lists named object, broken in each way a daemon could break them. As
// with the system's libubox, an array's elements are read up to the first
// one that does not fit; an element without a name header is a table too.
std::vector<ListShape> list_shapes(const std::string &object)
{
	const std::string good = device("5E:11:A0:3B:7C:01");
	return {
		{"no attribute", "", 0},
		{"table instead of an array", field(TABLE, object, good), 0},
		{"element that is a text", field(ARRAY, object, good + text("", "x")), 0},
		{"element longer than the array",
		 field(ARRAY, object, attr(TABLE, name_header("") + good, true, 400)), 0},
		{"element cut short", field(ARRAY, object, good + good.substr(0, 20)), 1},
		{"garbage after an element", field(ARRAY, object, good + std::string(64, '\x5A')), 1},
		{"element without its header", field(ARRAY, object, attr(TABLE, good, false)), 1},
	};
}

size_t lan_entries()
{
	UbusRequest req = {};
	req.obj_name = get_vorna_string(PELORIX_OBJ_LANINFO);
	req.method = "list";
	req.handler = receive_laninfo_message;
	pelorix_list_head head = PELORIX_LIST_HEAD_INIT(head);
	start_ubus_cmd(nullptr, &req, &head);
	size_t n = 0;
	for (pelorix_list_head *p = head.next; p != &head; p = p->next)
		n++;
	del_all_laninfo_list(&head);
	return n;
}

TEST_F(Faults, MalformedListRepliesKeepOnlyCompleteEntries)
{
	const size_t fixture_devices = lan_entries();
	ASSERT_GT(fixture_devices, 0u);
	for (const ListShape &s : list_shapes("dralod.laninfo")) {
		SCOPED_TRACE(s.what);
		sim::fault({.object = "dralod.laninfo", .kind = sim::FaultKind::Raw, .hex = hex(s.bytes),
			    .times = 1});
		EXPECT_EQ(lan_entries(), s.entries);
		EXPECT_EQ(lan_entries(), fixture_devices);
	}
	// The same shapes through the neighbour selection: no entry has a
	// signal, so nothing is written.
	for (const ListShape &s : list_shapes("dralod.neighbourinfo")) {
		SCOPED_TRACE(s.what);
		sim::fault({.object = "dralod.neighbourinfo", .kind = sim::FaultKind::Raw,
			    .hex = hex(s.bytes), .times = 1});
		AdjWifiDev devs[PELORIX_ADJ_WIFI_MAX] = {};
		uint16_t count = 0;
		EXPECT_EQ(get_adj_wifi_devs(devs, &count), 0);
		EXPECT_EQ(count, PELORIX_ADJ_WIFI_PER_BAND);
		AdjWifiDev zero[PELORIX_ADJ_WIFI_MAX] = {};
		EXPECT_EQ(std::memcmp(devs, zero, sizeof devs), 0);
	}
}

// Firmware and kernel files that are missing, empty or cut short, read
// from a copy of the fixture root.
class FirmwareFiles : public ::testing::Test {
protected:
	void SetUp() override
	{
		const char *fixture = std::getenv("PELORIX_ROOT");
		ASSERT_NE(fixture, nullptr);
		fixture_ = fixture;
		root_ = fs::temp_directory_path() / ("pelorix-faults-root-" + std::to_string(::getpid()));
		fs::remove_all(root_);
		fs::copy(fixture_, root_, fs::copy_options::recursive);
		::setenv("PELORIX_ROOT", root_.c_str(), 1);
	}
	void TearDown() override
	{
		::setenv("PELORIX_ROOT", fixture_.c_str(), 1);
		fs::remove_all(root_);
	}
	void put(const char *path, const std::string &content)
	{
		std::ofstream(root_ / (path + 1), std::ios::binary | std::ios::trunc) << content;
	}
	void drop(const char *path) { fs::remove(root_ / (path + 1)); }

	std::string fixture_;
	fs::path root_;
};

struct FileCase {
	const char *file;
	std::optional<std::string> content; // none: the file is missing
	std::function<uint64_t()> read;
	uint64_t want;
};

uint64_t plugin_pin()
{
	char pin[13] = "untouched";
	get_router_pin(pin);
	return std::string(pin) == "untouched" ? 0 : std::strtoull(pin, nullptr, 10);
}

uint64_t version_length()
{
	RouterVersion v;
	std::memset(&v, 0, sizeof v);
	get_router_version(&v);
	return std::strlen(v.version);
}

TEST_F(FirmwareFiles, MissingEmptyOrCutShortGiveTheDocumentedValues)
{
	const uint64_t all_ones = UINT64_MAX;
	const std::string dev_head = "Inter-|   Receive\n face |bytes\n";
	const FileCase cases[] = {
		{"/proc/net/dev", std::nullopt, [] { return get_wan_receive_bytes(1); }, all_ones},
		{"/proc/net/dev", "", [] { return get_wan_receive_bytes(1); }, 0},
		{"/proc/net/dev", dev_head + "eth0.1: 2048 10 0", [] { return get_wan_receive_bytes(1); }, 2},
		{"/proc/net/dev", dev_head + "eth0.1: 2048 1 2 3 4 5 6 7", [] { return get_flows_up_rate(); }, 0},
		{"/proc/net/dev", dev_head + "eth0.1", [] { return get_wan_receive_bytes(1); }, 0},
		{"/proc/net/dev", std::nullopt, [] { return get_lan_port_up_flow(1); }, all_ones},
		{"/proc/net/ip_conntrack", std::nullopt, [] { return uint64_t(get_wan_tcp_con_num(1)); }, UINT32_MAX},
		{"/proc/net/ip_conntrack", "", [] { return uint64_t(get_wan_udp_con_num(1)); }, 0},
		{"/proc/net/ip_conntrack", "tcp      6 431999 EST", [] { return uint64_t(get_wan_tcp_con_num(1)); }, 1},
		{"/proc/stat", std::nullopt, [] { return uint64_t(get_cpu_use()); }, 0},
		{"/proc/stat", "", [] { return uint64_t(get_cpu_use()); }, 0},
		{"/proc/stat", "cpu  48213 0 31", [] { return uint64_t(get_cpu_use()); }, 0},
		{"/proc/wlan0/sta_info", std::nullopt, [] { return uint64_t(get_wifi_clients_num(1)); }, 0},
		{"/proc/wlan0/sta_info", "", [] { return uint64_t(get_wifi_clients_num(1)); }, 0},
		{"/proc/wlan0/sta_info", "-- STA info table -- (active:", [] { return uint64_t(get_wifi_clients_num(1)); }, 0},
		{"/proc/wlan0/sta_info", "-- STA info table -- (active: 3", [] { return uint64_t(get_wifi_clients_num(1)); }, 3},
		{"/dralo/pelorix/plug.conf", std::nullopt, plugin_pin, 0},
		{"/dralo/pelorix/plug.conf", "[Dev]\nPIN", plugin_pin, 0},
		{"/dralo/pelorix/plug.conf", "[Dev]\nPIN = 38172", plugin_pin, 38172},
		{"/dralo/pelorix/plug.conf", "[De", plugin_pin, 0},
		{"/etc/zk_version.conf", std::nullopt, version_length, 0},
		{"/etc/zk_version.conf", "", version_length, 3},
		{"/etc/zk_version.conf", "V1.2", version_length, 7},
		{"/etc/zk_version.conf", std::string(300, 'V'), version_length, PELORIX_VERSION_SIZE - 1},
	};
	for (const FileCase &c : cases) {
		SCOPED_TRACE(std::string(c.file) + " " + (c.content ? "\"" + *c.content + "\"" : "missing"));
		if (c.content)
			put(c.file, *c.content);
		else
			drop(c.file);
		uint64_t got = 0;
		sim::capture([&] { got = c.read(); });
		EXPECT_EQ(got, c.want);
	}
}

} // namespace
