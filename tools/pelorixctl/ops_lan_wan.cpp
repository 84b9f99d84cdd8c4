// LAN and WAN.
#include "families.h"

#include "pelorix.h"
#include "records.h"

namespace ctl {

std::vector<Op> lan_wan_ops()
{
	using namespace records;
	return {
		OP(get_wan_num, returns_value, {}, "number of WAN connections"),
		OP(get_lan_num, returns_value, {}, "number of LAN ports"),
		OP(get_lan_cfg, returns_status, {out_record("lan", lan_config)},
		   "LAN MAC, address and netmask"),
		OP(get_lan_con_status, returns_value, {in_int("port", domains::lan_port)},
		   "1 when a wired device is active on LAN port 1..3"),
		OP(get_wan_con_status, returns_value, {in_int("wan_index")}, "WAN link state (always 1)"),
		OP(get_wan_tcp_con_num, returns_value, {in_int("wan_index")}, "tracked TCP connections"),
		OP(get_wan_udp_con_num, returns_value, {in_int("wan_index")}, "tracked UDP connections"),
		OP(get_wan_cfg, returns_status, {out_record("wan", wan_config), in_int("wan_index")},
		   "WAN configuration of connection 1"),
		OP(get_wans_cfg, returns_status, {out_array("wans", wan_config, 1), out_count()},
		   "every WAN configuration"),
		OP(get_wan_receive_bytes, returns_value, {in_int("wan_index")}, "KiB received on the WAN"),
		OP(get_flows_up_rate, returns_value, {}, "KiB sent on the WAN"),
		OP(get_flows_down_rate, returns_value, {}, "KiB received on the WAN"),
		OP(get_lan_port_flow, returns_value, {in_int("port", domains::lan_port), in_int("direction", domains::direction)},
		   "KiB through LAN port 1..3: direction 1 upload, 0 download"),
		OP(get_lan_port_up_flow, returns_value, {in_int("port", domains::lan_port)}, "KiB uploaded through a LAN port"),
		OP(get_lan_port_down_flow, returns_value, {in_int("port", domains::lan_port)}, "KiB downloaded through a LAN port"),
		OP(get_dns, returns_status, {out_ipv4("primary"), out_ipv4("secondary")}, "WAN DNS servers"),
		OP(set_dns, returns_status, {kept_by(in_ipv4("primary"), "get_dns"), kept_by(in_ipv4("secondary"), "get_dns")},
		   "set the WAN DNS servers (an address left out at the end keeps its current one)"),
		OP(get_router_pppoe_conf, returns_status, {out_text("user", 16), out_secret("password", 16)},
		   "PPPoE account"),
		OP(set_router_pppoe_conf, returns_status,
		   {kept_by(in_text("user"), "get_router_pppoe_conf"), kept_by(in_secret("password"), "get_router_pppoe_conf")},
		   "set the PPPoE account (the password left out keeps the current one)"),
	};
}

} // namespace ctl
