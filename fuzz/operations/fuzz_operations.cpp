// The Router API operations against a bus whose daemon answers with the
// input. The target brings its own ubus client (connect, lookup, invoke),
// so every request of an operation is answered at once from the input.
// Input: one byte choosing the operation, then replies, each a 16-bit
// big-endian length and that many bytes of blobmsg list. A request on an
// object gets the first reply whose first attribute is named after that
// object (replies can be used again), else the next reply not named after
// any object asked for so far, else none, as from a daemon that stays
// silent. Operations that take a record from the host (a network, a device
// record, the forbidden user) take it from the first reply's bytes. Every
// message an operation sends must be a well-formed blobmsg list, and the
// neighbour selection must write the strongest first.
#include "pelorix.h"

extern "C" {
#include <libubus.h>
}

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t data_attr = 7;

struct Reply {
	std::vector<uint32_t> words; // the DATA attribute
	std::string name;            // of its first attribute
	bool used = false;
};

std::vector<Reply> replies;
std::vector<std::string> objects; // looked up, by id - 1

void must(bool ok)
{
	if (!ok)
		std::abort();
}

std::string first_name(blob_attr *data)
{
	blob_attr *first = static_cast<blob_attr *>(blob_data(data));
	if (blob_len(data) < sizeof(blob_attr) || !blobmsg_check_attr_len(first, true, blob_len(data)))
		return {};
	return blobmsg_name(first);
}

void read_replies(const uint8_t *in, size_t left)
{
	replies.clear();
	while (left >= 2) {
		size_t len = size_t(in[0]) << 8 | in[1];
		in += 2;
		left -= 2;
		len = len < left ? len : left;
		Reply r;
		r.words.assign(1 + (len + 3) / 4, 0);
		r.words[0] = cpu_to_be32(data_attr << BLOB_ATTR_ID_SHIFT | uint32_t(4 + len));
		std::memcpy(r.words.data() + 1, in, len);
		r.name = first_name(reinterpret_cast<blob_attr *>(r.words.data()));
		replies.push_back(std::move(r));
		in += len;
		left -= len;
	}
}

bool asked_for(const std::string &name)
{
	for (const std::string &o : objects)
		if (o == name)
			return true;
	return false;
}

Reply *reply_for(const std::string &object)
{
	for (Reply &r : replies)
		if (r.name == object)
			return &r;
	for (Reply &r : replies)
		if (!r.used && !asked_for(r.name)) {
			r.used = true;
			return &r;
		}
	return nullptr;
}

void check_message(blob_attr *msg)
{
	if (!msg)
		return;
	blob_attr *attr;
	size_t rem;
	blob_for_each_attr(attr, msg, rem) must(blobmsg_check_attr(attr, true));
	must(rem == 0);
}

// A record the host filled however it liked: the first reply's bytes,
// which then answer no request.
template <typename Record> Record host_record()
{
	Record r;
	std::memset(&r, 0, sizeof r);
	if (replies.empty())
		return r;
	const std::vector<uint32_t> &w = replies.front().words;
	size_t len = std::min(sizeof r, (w.size() - 1) * sizeof(uint32_t));
	std::memcpy(&r, w.data() + 1, len);
	replies.erase(replies.begin());
	return r;
}

// Operations with the arguments a host would pass.
const uint8_t known_mac[6] = {0x5E, 0x11, 0xA0, 0x3B, 0x7C, 0x01};
const uint8_t router_mac[6] = {0x0A, 0x7C, 0x19, 0x4E, 0x20, 0x00};

SsidCfg network(uint16_t index)
{
	SsidCfg c = {};
	c.index = index;
	std::strcpy(c.ssid, "HomeNet");
	std::strcpy(c.key, "secret-key-42");
	c.encrypt = PELORIX_ENCRYPT_WPAPSK;
	c.enable = 1;
	c.txpower = PELORIX_TXPOWER_HIGH;
	c.channel = index > 2 ? 36 : 6;
	return c;
}

void neighbours()
{
	AdjWifiDev devs[PELORIX_ADJ_WIFI_MAX];
	std::memset(devs, 0, sizeof devs);
	uint16_t count = 0;
	if (get_adj_wifi_devs(devs, &count) != 0)
		return;
	must(count >= PELORIX_ADJ_WIFI_PER_BAND && count <= PELORIX_ADJ_WIFI_MAX);
	for (int part = 0; part < 2; part++) {
		const AdjWifiDev *d = devs + part * PELORIX_ADJ_WIFI_PER_BAND;
		for (int i = 0; i < PELORIX_ADJ_WIFI_PER_BAND; i++) {
			must(d[i].ssid[sizeof d[i].ssid - 1] == '\0');
			if (i > 0 && d[i].signal)
				must(d[i - 1].signal && d[i - 1].signal <= d[i].signal);
		}
	}
	for (int i = count; i < PELORIX_ADJ_WIFI_MAX; i++)
		must(devs[i].signal == 0);
}

void (*const operations[])() = {
	[] { char b[32]; get_router_sn(b); get_router_vender(b); get_router_model(b); },
	[] { unsigned char m[6]; get_router_mac(m); },
	[] { for (int p = 0; p <= 4; p++) get_lan_con_status(p); },
	[] { WanConfig c; std::memset(&c, 0, sizeof c); get_wan_cfg(&c, 1); },
	[] { WanConfig c[1]; uint16_t n; get_wans_cfg(c, &n); },
	[] { uint32_t a = 0, b = 0; get_dns(&a, &b); },
	[] { char u[16] = {}, p[16] = {}; get_router_pppoe_conf(u, p); },
	[] { set_dns(0x08080808, 0x01010101); set_router_pppoe_conf("user", "pass"); },
	[] { for (uint32_t i = 0; i <= 5; i++) { SsidCfg c; get_wlan_cfg(&c, i); } },
	[] { for (uint32_t i = 1; i <= 4; i++) { SsidCfg c; get_ssid_cfg(&c, i); } },
	[] { WlanBandCfg b[2]; uint16_t n; get_wlans_cfg(b, &n); },
	[] { get_wifi_module_status(1); get_wifi_module_status(2); },
	[] { uint8_t on; get_wifi_radio_switch(&on); get_wps_switch(&on); get_ssid_switch(1, &on); },
	[] { set_wifi_radio_switch(1); set_wps_switch(0); set_ssid_switch(2, 1); },
	[] { set_ssid_cfg(network(1)); set_ssid_cfg(network(3)); },
	[] { SsidCfg c = network(1); wifi_master_set(&c, 1); },
	[] { SsidCfg c = network(2); set_ssid_guest_cfg(&c, 2); },
	[] { DevCfgRecord r; get_dev_cfg(&r, known_mac); },
	[] { DevCfgRecord r[PELORIX_DEVS_MAX]; uint16_t n; get_devs_cfg(r, &n); },
	[] { uint8_t m[PELORIX_BLACKLIST_MAX * 6]; uint16_t n; get_dev_black_list(m, &n); },
	[] { del_dev_black_list("5E:11"); dev_in_black_list(known_mac); },
	[] { set_dev_internetaccessright(known_mac, 1); },
	[] {
		DevCfgRecord r = {};
		std::memcpy(r.mac, known_mac, 6);
		r.access = 1;
		set_dev_access_control(r);
		set_dev_access_control_x(r);
	},
	[] {
		char name[64];
		updata_dev_info(known_mac, "laptop");
		set_dev_name(known_mac, "renamed");
		set_dev_name(router_mac, "router");
		get_dev_name(known_mac, name);
	},
	[] { get_dev_us_bw(known_mac); get_dev_ds_bw(known_mac); },
	[] { get_dev_us_max_bw(known_mac); get_dev_ds_max_bw(known_mac); },
	[] { set_dev_us_max_bw(known_mac, 100); set_dev_ds_max_bw(known_mac, 200); },
	[] { for (uint32_t k = 0; k <= 3; k++) get_dev_speed(known_mac, k); },
	[] { set_full_load_enable(0, 0); set_full_load_enable(0, 1); },
	[] {
		uint8_t on;
		get_ftp_switch(&on);
		get_telnetenable_switch(&on);
		get_sambaenable_switch(&on);
		get_led_switch(&on);
	},
	[] {
		char b[64];
		get_telnet_user(b);
		get_telnet_password(b);
		get_samba_user(b);
		get_samba_password(b);
	},
	[] {
		set_ftp_user("ftp");
		set_ftp_password("pw");
		set_telnet_user("tel");
		set_telnet_password("pw");
		set_samba_user("smb");
		set_samba_password("pw");
		set_telnetenable_switch(1);
		set_sambaenable_switch(0);
		set_led_switch(1);
	},
	[] { update_rom_version("http://192.168.1.10/fw.bin"); },
	neighbours,
	[] { set_ssid_cfg(host_record<SsidCfg>()); },
	[] {
		SsidCfg c = host_record<SsidCfg>();
		wifi_master_set(&c, c.index);
		set_ssid_guest_cfg(&c, c.index);
	},
	[] {
		DevCfgRecord r = host_record<DevCfgRecord>();
		set_dev_access_control(r);
		set_dev_access_control_x(r);
	},
	[] {
		ForbiddenUser saved = forbidden_set_user;
		forbidden_set_user = host_record<ForbiddenUser>();
		set_ftp_user("root");
		set_telnet_user("admin");
		forbidden_set_user = saved;
	},
};
constexpr size_t n_operations = sizeof operations / sizeof operations[0];

// Process-wide tables back to their load-time state, so an input means the
// same whatever ran before it.
void reset_state()
{
	std::memset(g_save_devs_info, 0, sizeof g_save_devs_info);
	std::memset(g_devs_bandwidth_info, 0, sizeof g_devs_bandwidth_info);
	g_devs_bandwidth_enable = 1;
	set_name(PELORIX_ROUTE_NAME_DEFAULT);
}

alignas(ubus_context) unsigned char bus[sizeof(ubus_context)];

} // namespace

// The bus.
extern "C" ubus_context *ubus_connect_within(const char *, int)
{
	return reinterpret_cast<ubus_context *>(bus);
}

extern "C" void ubus_free(ubus_context *) {}

extern "C" void ubus_abort_request(ubus_context *, ubus_request *) {}

extern "C" int ubus_lookup_id(ubus_context *, const char *path, uint32_t *id)
{
	must(path != nullptr);
	for (size_t i = 0; i < objects.size(); i++)
		if (objects[i] == path) {
			*id = uint32_t(i + 1);
			return 0;
		}
	objects.push_back(path);
	*id = uint32_t(objects.size());
	return 0;
}

// The invoke is sent whole; its wait hands over the input's reply.
extern "C" int ubus_invoke_async_fd(ubus_context *ctx, uint32_t id, const char *method, blob_attr *msg,
				    ubus_request *req, int)
{
	must(method != nullptr && id >= 1 && id <= objects.size());
	check_message(msg);
	*req = {};
	req->ctx = ctx;
	req->peer = id;
	return 0;
}

extern "C" int ubus_complete_request(ubus_context *, ubus_request *req, int)
{
	Reply *reply = reply_for(objects[req->peer - 1]);
	if (!reply)
		return UBUS_STATUS_TIMEOUT;
	if (req->data_cb) {
		// The handler gets its own copy, as each reply arrives anew.
		std::vector<uint32_t> words = reply->words;
		req->data_cb(req, UBUS_MSG_DATA, reinterpret_cast<blob_attr *>(words.data()));
	}
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size == 0)
		return 0;
	reset_state();
	objects.clear();
	read_replies(data + 1, size - 1);
	operations[data[0] % n_operations]();
	return 0;
}
