// Eight host threads at once through every family, a bounded number of
// rounds each, against the simulated router. Every write carries a token of
// its thread and round, so each message the daemon, the fake driver and the
// fake kernel module received can be traced to the one call that sent it,
// whole. Reads under concurrent writes must see one write or another, never
// a mixture; process-wide state must hold together once the threads end.
#include "pelorix.h"

#include "support/fake_dir.h"
#include "support/fake_netlink.h"
#include "support/files.h"
#include "support/sim.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int thread_count = 8;
constexpr int round_count = 25;
constexpr int own_macs = 4;     // saved-table devices of each thread
constexpr int limit_threads = 4; // threads 0..3 each own one fixture device

using sim::Field;
using sim::Request;

Field str(const std::string &name, const std::string &value) { return {name, "STRING", value}; }
Field i32(const std::string &name, int64_t value) { return {name, "INT32", std::to_string(value)}; }

// Fixture devices, active ones first: daemon index and MAC.
struct Device {
	int idx;
	uint8_t mac[6];
};
const Device fixture_devices[limit_threads] = {
	{1, {0x5E, 0x11, 0xA0, 0x3B, 0x7C, 0x01}},
	{2, {0x5E, 0x11, 0xA0, 0x3B, 0x7C, 0x02}},
	{3, {0x5E, 0x11, 0xA0, 0x3B, 0x7C, 0x03}},
	{5, {0x5E, 0x11, 0xA0, 0x3B, 0x7C, 0x05}},
};
constexpr int fixture_active = 4;

// What one thread did, for the checks after the run.
struct Record {
	std::vector<Request> writes;          // messages that must each arrive once, whole
	std::set<std::string> mib_texts;      // "ssid=<token>" sent to the driver
	std::set<std::string> macfilter_macs; // raw 6 bytes each
	std::set<std::string> urls;           // as the module must receive them
	std::map<int, std::string> own_names; // own MAC number -> last name given
	int limit = 0;                        // last limit accepted for the owned device
	std::vector<std::string> logged;
};

std::string token(int t, int r) { return "t" + std::to_string(t) + "r" + std::to_string(r); }

std::set<std::string> every(const std::string &prefix)
{
	std::set<std::string> out;
	for (int t = 0; t < thread_count; t++)
		for (int r = 0; r < round_count; r++)
			out.insert(prefix + token(t, r));
	return out;
}

void own_mac(int t, int n, uint8_t *mac)
{
	const uint8_t m[6] = {0x02, 0xC0, 0x00, 0x00, uint8_t(t), uint8_t(n)};
	std::memcpy(mac, m, 6);
}

std::string gb2312_text()
{
	// "咖啡馆" in GB2312
	return "\xBF\xA7\xB7\xC8\xB9\xDD";
}

std::string to_utf8(const std::string &gb)
{
	std::string out(gb.size() * 3 / 2 + 1, '\0');
	gb2312_2_utf8(gb.data(), int(gb.size()), out.data());
	return out.c_str();
}

struct Context {
	int t;
	int r;
	Record &rec;
	std::string tok() const { return token(t, r); }
};

using Operation = std::function<void(Context &)>;

// Reads check their answers at once; writes note what must arrive.
const std::vector<Operation> &operations()
{
	static const std::vector<Operation> ops = {
		// Identity and the display name.
		[](Context &) {
			char sn[32] = {}, model[8] = {};
			EXPECT_EQ(get_router_sn(sn), PELORIX_OK);
			EXPECT_STREQ(sn, "KV5093D2145000731");
			EXPECT_EQ(get_router_model(model), PELORIX_OK);
			EXPECT_STREQ(model, "KV5093");
		},
		[](Context &c) {
			EXPECT_EQ(set_name(("name-" + c.tok()).c_str()), PELORIX_OK);
			char name[PELORIX_NAME_SIZE] = {};
			EXPECT_EQ(get_name(name), PELORIX_OK);
			static const std::set<std::string> names = [] {
				std::set<std::string> s = every("name-");
				s.insert(PELORIX_ROUTE_NAME_DEFAULT);
				return s;
			}();
			EXPECT_TRUE(names.count(name)) << name;
		},
		// LAN and WAN.
		[](Context &c) {
			std::string user = "u-" + c.tok(), pwd = "p-" + c.tok();
			EXPECT_EQ(set_router_pppoe_conf(user.c_str(), pwd.c_str()), PELORIX_OK);
			c.rec.writes.push_back({"dralod.waninfo", "set", {str("pppoename", user), str("pppoepwd", pwd)}});
			char u[16] = {}, p[16] = {};
			EXPECT_EQ(get_router_pppoe_conf(u, p), PELORIX_OK);
			// One write's pair or the fixture's, never halves of two.
			std::string got_user = u, got_pwd = p;
			if (got_user.rfind("u-", 0) == 0) {
				EXPECT_EQ(got_pwd, "p-" + got_user.substr(2));
			} else {
				EXPECT_EQ(got_user + "/" + got_pwd, "kv731@isp/Wq7pd3xLm");
			}
		},
		[](Context &c) {
			uint32_t dns1 = htonl(0x0A000000u | uint32_t(c.t) << 16 | uint32_t(c.r) << 8 | 1);
			uint32_t dns2 = htonl(0x0A000000u | uint32_t(c.t) << 16 | uint32_t(c.r) << 8 | 2);
			EXPECT_EQ(set_dns(dns1, dns2), PELORIX_OK);
			std::string base = "10." + std::to_string(c.t) + "." + std::to_string(c.r) + ".";
			c.rec.writes.push_back({"dralod.vorna.mf", "set_wancfg", {str("dns1", base + "1"), str("dns2", base + "2")}});
			WanConfig cfg;
			EXPECT_EQ(get_wan_cfg(&cfg, 1), PELORIX_OK);
			EXPECT_EQ(cfg.wan_index, 1);
		},
		[](Context &) {
			LanConfig lan;
			EXPECT_EQ(get_lan_cfg(&lan), PELORIX_OK);
			// Port 1 is the daemon's port 3: a wired, active device.
			EXPECT_EQ(get_lan_con_status(1), 1);
			EXPECT_EQ(get_lan_con_status(2), 0);
		},
		// Wi-Fi: the guest network's name and key travel together.
		[](Context &c) {
			SsidCfg cfg = {};
			cfg.index = 2;
			std::snprintf(cfg.ssid, sizeof cfg.ssid, "ssid-%s", c.tok().c_str());
			std::snprintf(cfg.key, sizeof cfg.key, "key-%s", c.tok().c_str());
			cfg.encrypt = PELORIX_ENCRYPT_WPA2PSK;
			cfg.enable = 1;
			EXPECT_EQ(set_ssid_cfg(cfg), PELORIX_OK);
			SsidCfg read;
			EXPECT_EQ(get_ssid_cfg(&read, 2), PELORIX_OK);
			std::string ssid = read.ssid, key(read.key, strnlen(read.key, sizeof read.key));
			if (ssid.rfind("ssid-", 0) == 0) {
				EXPECT_EQ(key, "key-" + ssid.substr(5));
			}
		},
		// Attached devices and the saved table.
		[](Context &c) {
			DevCfgRecord records[PELORIX_DEVS_MAX];
			uint16_t count = 0;
			EXPECT_EQ(get_devs_cfg(records, &count), PELORIX_OK);
			EXPECT_EQ(count, fixture_active);
			uint8_t mac[6];
			int n = c.r % own_macs;
			own_mac(c.t, n, mac);
			updata_dev_info(mac, "first");
			std::string name = "dev-" + c.tok();
			EXPECT_EQ(set_dev_name(mac, name.c_str()), PELORIX_OK);
			c.rec.own_names[n] = name;
			char got[64] = {};
			EXPECT_EQ(get_dev_name(mac, got), PELORIX_OK);
			EXPECT_EQ(got, name); // only this thread names its own devices
		},
		// Per-device limits against full-load switches.
		[](Context &c) {
			if (c.t < limit_threads) {
				const Device &d = fixture_devices[c.t];
				int value = 100 * (c.t + 1) + c.r + 1;
				pelorix_status st = set_dev_us_max_bw(d.mac, uint64_t(value));
				EXPECT_TRUE(st == 0 || st == PELORIX_RANGE) << st;
				if (st == 0) {
					c.rec.limit = value;
					c.rec.writes.push_back({"dralod.laninfo." + std::to_string(d.idx), "set",
								{i32("usbandwidth", value * 8)}});
				}
			} else {
				set_full_load_enable(0, uint32_t(c.r & 1));
			}
			get_dev_us_bw(fixture_devices[c.t % limit_threads].mac);
		},
		// Service accounts.
		[](Context &c) {
			std::string ftp = "f-" + c.tok(), smb = "s-" + c.tok();
			EXPECT_EQ(set_ftp_user(ftp.c_str()), PELORIX_OK);
			c.rec.writes.push_back({"dralod.vorna.mf", "set_protocol_account", {str("ftp_user", ftp)}});
			EXPECT_EQ(set_samba_password(smb.c_str()), PELORIX_OK);
			c.rec.writes.push_back({"dralod.usb.samba", "set", {str("password", smb)}});
			char user[16] = {};
			EXPECT_EQ(get_samba_user(user), PELORIX_OK);
			EXPECT_STREQ(user, "share");
			uint8_t on = 9;
			EXPECT_EQ(get_led_switch(&on), PELORIX_OK);
			EXPECT_LE(on, 1);
		},
		// Maintenance and neighbours.
		[](Context &c) {
			std::string url = "http://fw.example/" + c.tok() + ".bin";
			EXPECT_EQ(update_rom_version(url.c_str()), PELORIX_OK);
			c.rec.writes.push_back({"dralod.vorna.mf", "upgrade", {str("downurl", url), str("isreboot", "0")}});
			AdjWifiDev devs[PELORIX_ADJ_WIFI_MAX] = {};
			uint16_t count = 0;
			EXPECT_EQ(get_adj_wifi_devs(devs, &count), 0);
			EXPECT_EQ(count, PELORIX_ADJ_WIFI_PER_BAND + 3);
			EXPECT_EQ(devs[0].signal, 48u);
			EXPECT_STREQ(devs[0].ssid, "Flat-3B");
		},
		// The log file.
		[](Context &c) {
			std::string line = "concurrent " + c.tok() + " " + std::string(40, 'x');
			log_msg(2, "%s\n", line.c_str());
			c.rec.logged.push_back(line);
		},
		// Text conversion.
		[](Context &) {
			static const std::string want = "\xE5\x92\x96\xE5\x95\xA1\xE9\xA6\x86";
			EXPECT_EQ(to_utf8(gb2312_text()), want);
		},
		// WLAN driver.
		[](Context &c) {
			EXPECT_EQ(ioctl_set_mib("wlan0", "ssid", c.tok().c_str()), 0);
			c.rec.mib_texts.insert("ssid=" + c.tok());
			EXPECT_EQ(wl_ifname_check("wlan1"), 0);
		},
		// Kernel module: MAC filter and redirection.
		[](Context &c) {
			uint8_t mac[6] = {0x02, 0xF0, 0x00, 0x00, uint8_t(c.t), uint8_t(c.r)};
			EXPECT_EQ(macfilter_add_nodes(mac, 1), 0);
			c.rec.macfilter_macs.insert(std::string(reinterpret_cast<char *>(mac), 6));
			std::string url = "portal-" + c.tok() + ".example";
			EXPECT_EQ(set_redirection(url.c_str()), 0);
			c.rec.urls.insert("http://" + url);
		},
	};
	return ops;
}

void run_thread(int t, Record &rec)
{
	const auto &ops = operations();
	for (int r = 0; r < round_count; r++) {
		Context c{t, r, rec};
		// Each thread starts the round at another operation.
		for (size_t k = 0; k < ops.size(); k++)
			ops[(k + size_t(t)) % ops.size()](c);
	}
}

// Objects and methods whose every message carries a token.
bool tokened(const Request &r)
{
	static const std::set<std::pair<std::string, std::string>> kinds = {
		{"dralod.waninfo", "set"},
		{"dralod.vorna.mf", "set_wancfg"},
		{"dralod.vorna.mf", "set_protocol_account"},
		{"dralod.usb.samba", "set"},
		{"dralod.vorna.mf", "upgrade"},
	};
	if (kinds.count({r.object, r.method}))
		return true;
	// A limit setter's message has one field; the full-load switches send two.
	return r.object.rfind("dralod.laninfo.", 0) == 0 && r.method == "set" && r.fields.size() == 1;
}

const Field *field_named(const Request &r, const std::string &name)
{
	for (const Field &f : r.fields)
		if (f.name == name)
			return &f;
	return nullptr;
}

class Concurrency : public ::testing::Test {
protected:
	void SetUp() override
	{
		sim::reset();
		fake_kernel::reset();
		fake_kernel::install_insmod(0);
		ASSERT_EQ(log_init("concurrency", 3), 0);
	}
	void TearDown() override { log_close(); }
};

TEST_F(Concurrency, EightThreadsThroughEveryFamily)
{
	std::vector<Record> records(thread_count);
	std::vector<std::thread> threads;
	for (int t = 0; t < thread_count; t++)
		threads.emplace_back(run_thread, t, std::ref(records[t]));
	for (auto &th : threads)
		th.join();

	// Daemon: every tokened message arrived once, whole, in its thread's order.
	std::vector<Request> got;
	for (const Request &r : sim::requests())
		if (tokened(r))
			got.push_back(r);
	std::vector<Request> want;
	for (const Record &rec : records)
		want.insert(want.end(), rec.writes.begin(), rec.writes.end());
	auto by_text = [](const Request &a, const Request &b) {
		std::ostringstream x, y;
		x << a;
		y << b;
		return x.str() < y.str();
	};
	std::vector<Request> got_sorted = got, want_sorted = want;
	std::sort(got_sorted.begin(), got_sorted.end(), by_text);
	std::sort(want_sorted.begin(), want_sorted.end(), by_text);
	EXPECT_EQ(got_sorted, want_sorted);
	for (int t = 0; t < thread_count; t++) {
		ASSERT_FALSE(records[t].writes.empty());
		std::vector<Request> mine;
		for (const Request &r : got)
			if (std::count(records[t].writes.begin(), records[t].writes.end(), r))
				mine.push_back(r);
		EXPECT_EQ(mine, records[t].writes) << "thread " << t;
	}
	// Guest network writes: each name with its own key.
	for (const Request &r : sim::requests("dralod.wifi.1.ap.4", "set")) {
		const Field *ssid = field_named(r, "ssid"), *key = field_named(r, "key");
		ASSERT_TRUE(ssid && key) << r;
		EXPECT_EQ(key->value, "key-" + ssid->value.substr(5)) << r;
	}

	// Full-load: after a last restore every owned device has the last limit
	// its thread got accepted, and no limit was lost in a switch.
	set_full_load_enable(0, 1);
	for (int t = 0; t < limit_threads; t++)
		EXPECT_EQ(get_dev_us_max_bw(fixture_devices[t].mac), uint64_t(records[t].limit)) << "thread " << t;

	// Saved table: each device once, with its last name.
	for (int t = 0; t < thread_count; t++)
		for (const auto &[n, name] : records[t].own_names) {
			uint8_t mac[6];
			own_mac(t, n, mac);
			int slots = 0;
			for (const SavedDevice &s : g_save_devs_info)
				slots += std::memcmp(s.mac, mac, 6) == 0;
			EXPECT_EQ(slots, 1);
			char got_name[64] = {};
			EXPECT_EQ(get_dev_name(mac, got_name), PELORIX_OK);
			EXPECT_EQ(got_name, name);
		}

	// Log file: every line whole, each once.
	std::multiset<std::string> logged;
	for (const Record &rec : records)
		logged.insert(rec.logged.begin(), rec.logged.end());
	std::vector<std::string> file = sim::read_lines(PELORIX_LOG_PATH_PREFIX "concurrency");
	EXPECT_EQ(std::multiset<std::string>(file.begin(), file.end()), logged);

	// Driver: every set_mib text arrived whole.
	std::set<std::string> texts;
	for (const Record &rec : records)
		texts.insert(rec.mib_texts.begin(), rec.mib_texts.end());
	size_t mib_requests = 0;
	for (const std::string &line : sim::read_fake_lines("wlan.log")) {
		if (line.find(" set_mib ") == std::string::npos)
			continue;
		mib_requests++;
		size_t at = line.find("data=");
		ASSERT_NE(at, std::string::npos) << line;
		std::vector<uint8_t> data = fake_kernel::from_hex(line.substr(at + 5));
		std::string text(data.begin(), std::find(data.begin(), data.end(), 0));
		EXPECT_TRUE(texts.count(text)) << line;
	}
	EXPECT_EQ(mib_requests, size_t(thread_count * round_count));
	std::string stored = sim::read_fake("wlan.mib.wlan0.ssid");
	EXPECT_TRUE(texts.count("ssid=" + stored.substr(0, stored.find('\0')))) << stored;

	// Kernel module: one message per call, each with one caller's address
	// or address text; the module loaded once.
	std::set<std::string> macs, urls;
	for (const Record &rec : records) {
		macs.insert(rec.macfilter_macs.begin(), rec.macfilter_macs.end());
		urls.insert(rec.urls.begin(), rec.urls.end());
	}
	std::vector<fake_kernel::Bytes> filter = fake_kernel::messages(BM_NL_PROTOCOL);
	EXPECT_EQ(filter.size(), macs.size());
	std::set<std::string> seen_macs;
	for (const auto &m : filter) {
		ASSERT_GE(m.size(), 30u);
		seen_macs.insert(std::string(m.begin() + 24, m.begin() + 30));
	}
	EXPECT_EQ(seen_macs, macs);
	std::vector<fake_kernel::Bytes> redirect = fake_kernel::messages(REDIRECTION_NL_PROTOCOL);
	EXPECT_EQ(redirect.size(), urls.size());
	std::set<std::string> seen_urls;
	for (const auto &m : redirect) {
		size_t url_at = 16 + offsetof(RedirectionMsg, url);
		ASSERT_GE(m.size(), url_at + REDIRECTION_URL_SIZE);
		seen_urls.insert(reinterpret_cast<const char *>(m.data() + url_at));
	}
	EXPECT_EQ(seen_urls, urls);
	EXPECT_EQ(fake_kernel::insmod_calls(), "/usr/lib/modules/pelorix_kernel/pelorix_kernel.ko\n");
}

} // namespace
