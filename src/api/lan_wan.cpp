// The wired side and the single internet connection: LAN address and port
// links, WAN configuration, traffic counters, DNS servers and PPPoE account.
#include "pelorix.h"

#include "common/export_guard.h"

#include "api/daemon_list.h"
#include "api/proc_net.h"
#include "common/text.h"
#include "common/trace.h"

#include <arpa/inet.h>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <net/if.h>
#include <utility>

namespace {

constexpr uint32_t wan_index = 1;
constexpr uint32_t wan_count = 1;
constexpr uint32_t lan_count = 3;
constexpr int lan_port_base = 4; // LAN port p is device port and "eth%d" 4 - p
constexpr uint32_t direction_up = 1;
constexpr size_t addr_text_size = 32;

const char *wan_ifname()
{
	return get_eth_name(PELORIX_IF_WAN);
}

// Dotted quad into a 4-byte field in network order; an unparsable text
// leaves the field as it was.
void store_addr(void *field, const char *text)
{
	// Parsed into a local first, so a bad text cannot half-write the field. The bytewise copy also
	// lets the field sit at any alignment.
	struct in_addr a;
	if (inet_pton(AF_INET, text, &a) == 1)
		std::memcpy(field, &a.s_addr, sizeof(a.s_addr));
}

uint8_t conn_type_of(const char *networktype)
{
	// Only the prefix is compared, in upper case. Whatever matches neither prefix counts as
	// static.
	if (std::strncmp(networktype, "DHCP", 4) == 0)
		return PELORIX_WAN_DHCP;
	if (std::strncmp(networktype, "PPPOE", 5) == 0)
		return PELORIX_WAN_PPPOE;
	return PELORIX_WAN_STATIC;
}

// Device port and interface number of a LAN port, wide enough that no
// port number the host passes can overflow.
int64_t device_port(int32_t lan_port)
{
	// LAN port 1 is device port 3 and "eth3"; LAN port 3 is device port 1 and "eth1". In 32 bits
	// the lowest int32_t would overflow, as 4 minus it is 2147483652.
	return lan_port_base - static_cast<int64_t>(lan_port);
}

// Whether the daemon lists an active wired device on device port `port`.
bool wired_active_on(int64_t port)
{
	// Each call requests the whole list anew. A failed request reads as an empty list, so the port
	// then counts as not connected.
	DeviceList devices;
	for (const LanInfoEntry &e : devices)
		if (e.active == 1 && e.port == port && std::strncmp(e.band, "wire", 4) == 0)
			return true;
	return false;
}

void get_lan_addr_info(LanConfig &cfg)
{
	const char *bridge = get_eth_name(PELORIX_IF_LAN);
	// Zeroed so that the trace and inet_addr read a terminated text even if a lookup writes
	// nothing.
	char ip[addr_text_size] = {};
	char mask[addr_text_size] = {};
	get_ifname_ip(bridge, ip, sizeof(ip));
	get_ifname_mask(bridge, mask, sizeof(mask));
	TRACE_DEBUG(576, "get %s ip : %s, mask : %s\n", bridge, ip, mask);
	// inet_addr returns network byte order, the same order store_addr writes for the WAN fields.
	uint32_t addr = inet_addr(ip);
	uint32_t netmask = inet_addr(mask);
	std::memcpy(&cfg.ipaddr, &addr, sizeof(addr));
	std::memcpy(&cfg.netmask, &netmask, sizeof(netmask));
}

// What the WAN status gives the record, with the local counts beside it.
void fill_wan_status(WanConfig &cfg, const WanInfoReply &wan)
{
	// The bound is the width of the reply's field, so cfg.pppoe_user must be at least that wide.
	copy_text(cfg.pppoe_user, wan.pppoename, sizeof(wan.pppoename));
	store_addr(&cfg.ipaddr, wan.ipaddr);
	store_addr(&cfg.netmask, wan.subnetmask);
	store_addr(&cfg.gateway, wan.gateway);
	store_addr(&cfg.dns1, wan.dns1);
	store_addr(&cfg.dns2, wan.dns2);
	// TCP and UDP counts together, 300 and 45 giving 345, held in the field's 16 bits.
	uint16_t conns = static_cast<uint16_t>(get_wan_tcp_con_num(wan_index) +
					       get_wan_udp_con_num(wan_index));
	std::memcpy(&cfg.conn_num, &conns, sizeof(conns));
	cfg.wan_index_end = wan_index;
	cfg.conn_type = conn_type_of(wan.networktype);
	cfg.flag_on = 1;
	cfg.flag_off = 0;
	// The MTU is read from the local interface, not from the daemon's reply.
	uint16_t mtu = static_cast<uint16_t>(get_ifname_mtu(wan_ifname()));
	std::memcpy(&cfg.mtu, &mtu, sizeof(mtu));
}

// The three daemon reads behind one WAN record, stopping at the first that
// fails; the record then holds only what was set before it.
pelorix_status fill_wan_cfg(WanConfig &cfg)
{
	cfg.wan_index = wan_index;
	cfg.reserved = 0;
	// Cleared up front because store_addr skips a text that does not parse: a DNS server the
	// daemon does not give then reads as 0, not as the caller's old bytes.
	std::memset(&cfg.dns1, 0, sizeof(cfg.dns1));
	std::memset(&cfg.dns2, 0, sizeof(cfg.dns2));
	std::memset(cfg.pppoe_user, 0, sizeof(cfg.pppoe_user));
	std::memset(cfg.pppoe_service, 0, sizeof(cfg.pppoe_service));
	std::memset(cfg.pppoe_ac, 0, sizeof(cfg.pppoe_ac));

	// read_record runs its lambda only after a successful request, so a failed read leaves its own
	// fields alone.
	pelorix_status status = read_record<request::WanInfoGet>(
		[&](const WanInfoReply &wan) { fill_wan_status(cfg, wan); });
	if (status == PELORIX_OK)
		status = read_record<request::WanCfgGet>([&](const WanCfgReply &mf) {
			// Here the record's own field sets the bound, so a longer reply text is cut to fit.
			copy_text(cfg.pppoe_service, mf.server_name, sizeof(cfg.pppoe_service));
			copy_text(cfg.pppoe_ac, mf.ac_name, sizeof(cfg.pppoe_ac));
		});
	// The MAC comes last, so cfg.mac is written only when all three reads succeeded.
	if (status == PELORIX_OK)
		status = read_record<request::DevInfoGet>(
			[&](const DevInfoReply &dev) { mac_aton(dev.mac, cfg.mac, PELORIX_MAC_LEN); });
	return status;
}

} // namespace

uint32_t get_wan_num(void)
try {
	return wan_count;
}
EXPORT_FAILS_WITH(0)

uint32_t get_lan_num(void)
try {
	return lan_count;
}
EXPORT_FAILS_WITH(0)

pelorix_status get_lan_cfg(LanConfig *cfg)
try {
	if (!cfg)
		return PELORIX_FAIL;
	get_router_lan_mac(cfg->mac);
	get_lan_addr_info(*cfg);
	return PELORIX_OK;
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

uint8_t get_lan_con_status(int32_t port)
try {
	return wired_active_on(device_port(port)) ? 1 : 0;
}
EXPORT_FAILS_WITH(0)

uint8_t get_wan_con_status(uint32_t)
try {
	// A constant: neither the index nor a link is looked at.
	return 1;
}
EXPORT_FAILS_WITH(0)

uint32_t get_wan_tcp_con_num(uint32_t index)
try {
	// An index other than 1 gives 0, the same as a connection count of zero, not an error.
	return index == wan_index ? get_conntrack_num("tcp") : 0;
}
EXPORT_FAILS_WITH(0)

uint32_t get_wan_udp_con_num(uint32_t index)
try {
	return index == wan_index ? get_conntrack_num("udp") : 0;
}
EXPORT_FAILS_WITH(0)

pelorix_status get_wan_cfg(WanConfig *cfg, uint32_t index)
try {
	if (!cfg)
		return PELORIX_FAIL;
	// Indexes start at 1, so 0 is refused as well.
	if (index != wan_index)
		return PELORIX_BAD_INDEX;
	return fill_wan_cfg(*cfg);
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status get_wans_cfg(WanConfig *cfgs, uint16_t *count)
try {
	if (!cfgs || !count)
		return PELORIX_FAIL;
	// Starting from zeros means an address that does not parse comes out as 0.
	WanConfig tmp = {};
	pelorix_status status = get_wan_cfg(&tmp, wan_index);
	// The record and a count of 1 are handed over even when a read failed, so a caller must check
	// the status before relying on them. cfgs needs room for one record only.
	std::memcpy(&cfgs[0], &tmp, sizeof(tmp));
	*count = wan_count;
	return status;
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

uint64_t get_wan_receive_bytes(uint32_t index)
try {
	return index == wan_index ? get_ifname_flow_info(wan_ifname(), 0) : 0;
}
EXPORT_FAILS_WITH(0)

uint64_t get_flows_up_rate(void)
try {
	// Direction 1 asks for the sending side; 0 in the function below asks for the receiving side.
	return get_ifname_flow_info(wan_ifname(), direction_up);
}
EXPORT_FAILS_WITH(0)

uint64_t get_flows_down_rate(void)
try {
	// The same reading as get_wan_receive_bytes gives for index 1.
	return get_ifname_flow_info(wan_ifname(), 0);
}
EXPORT_FAILS_WITH(0)

uint64_t get_lan_port_flow(int32_t port, uint32_t direction)
try {
	char ifname[IFNAMSIZ];
	// The longest possible name, "eth-2147483643", is 14 characters and fits the 16 bytes of
	// IFNAMSIZ.
	std::snprintf(ifname, sizeof(ifname), "eth%" PRId64, device_port(port));
	// The counters are in bytes; the shift by 10 below returns whole KiB, so 1535 bytes give 1.
	DevBytes bytes;
	if (!read_dev_bytes(ifname, bytes)) {
		trace_text("open fail\n");
		// The largest value marks an unreadable interface, since 0 is a valid count for a port
		// without traffic.
		return UINT64_MAX;
	}
	// Bytes the port received are the attached device's upload.
	return (direction ? bytes.received : bytes.transmitted) >> 10;
}
EXPORT_FAILS_WITH(UINT64_MAX)

uint64_t get_lan_port_up_flow(int32_t port)
try {
	return get_lan_port_flow(port, 1);
}
EXPORT_FAILS_WITH(UINT64_MAX)

uint64_t get_lan_port_down_flow(int32_t port)
try {
	return get_lan_port_flow(port, 0);
}
EXPORT_FAILS_WITH(UINT64_MAX)

pelorix_status get_dns(uint32_t *primary, uint32_t *secondary)
try {
	if (!primary || !secondary)
		return PELORIX_FAIL;
	// One request serves both servers. A text that does not parse leaves the caller's variable
	// unchanged, so callers should set both beforehand.
	return read_record<request::WanInfoGet>([&](const WanInfoReply &wan) {
		store_addr(primary, wan.dns1);
		store_addr(secondary, wan.dns2);
	});
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status set_dns(uint32_t primary, uint32_t secondary)
try {
	// Both servers are sent together, so a caller changing one must pass the other again.
	if (primary == 0 || secondary == 0)
		return PELORIX_FAIL;
	char dns1[INET_ADDRSTRLEN], dns2[INET_ADDRSTRLEN];
	// The arguments are in network byte order, as get_dns stores them, so its results can be
	// passed straight back. INET_ADDRSTRLEN holds the longest dotted quad with its NUL.
	inet_ntop(AF_INET, &primary, dns1, sizeof(dns1));
	inet_ntop(AF_INET, &secondary, dns2, sizeof(dns2));
	return daemon_send<request::DnsSet>(dns1, dns2);
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status get_router_pppoe_conf(char *user, char *password)
try {
	if (!user || !password)
		return PELORIX_FAIL;
	return read_record<request::WanInfoGet>([&](const WanInfoReply &wan) {
		// No sizes are passed in, so each of the caller's buffers must be at least as wide as the
		// matching reply field.
		copy_text(user, wan.pppoename, sizeof(wan.pppoename));
		copy_text(password, wan.pppoepwd, sizeof(wan.pppoepwd));
	});
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status set_router_pppoe_conf(const char *user, const char *password)
try {
	if (!user || !password)
		return PELORIX_FAIL;
	// The order matters: values are paired with the request's fields by position, and as both are
	// texts the compile-time check would accept them swapped.
	return daemon_send<request::PppoeSet>(user, password);
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

void *getPlWanIfName(void *arg)
try {
	// The caller's pointer comes back as it was; no interface name is looked up.
	return arg;
}
EXPORT_FAILS_WITH(nullptr)
