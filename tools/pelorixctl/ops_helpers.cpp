// Building blocks the library also offers the host: interfaces, texts,
// the object table, the single-instance lock.
#include "families.h"

#include "pelorix.h"

namespace ctl {

namespace {
constexpr size_t kAddressText = 32;
} // namespace

std::vector<Op> helper_ops()
{
	return {
		OP(get_eth_name, kText, "ifname", {in_int("index")}, "interface name of a fixed interface index"),
		OP(dev_mac_fetch, kStatus, "status",
		   {out_text("mac", PELORIX_MAC_TEXT_SIZE), size_of(), in_text("ifname")},
		   "hardware address of an interface"),
		OP(get_ifname_ip, kStatus, "status", {in_text("ifname"), out_text("address", kAddressText), size_of()},
		   "IPv4 address of an interface"),
		OP(get_ifname_mask, kStatus, "status", {in_text("ifname"), out_text("netmask", kAddressText), size_of()},
		   "IPv4 netmask of an interface"),
		OP(get_ifname_mtu, kValue, "mtu", {in_text("ifname")}, "MTU of an interface (-1 on failure)"),
		OP(is_cn_encode, kValue, "encoding", {in_text("text")}, "0 ASCII or undecided, 1 GB2312, 2 UTF-8"),
		OP(get_vorna_string, kText, "object", {in_int("index")}, "daemon object name of a table row"),
		OP(already_running, kStatus, "status", {in_text("name")},
		   "take the single-instance lock /var/run/NAME.pid", true),
	};
}

} // namespace ctl
