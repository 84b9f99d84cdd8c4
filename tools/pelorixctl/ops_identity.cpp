// Identity, status and lifecycle.
#include "families.h"

#include "pelorix.h"
#include "records.h"

namespace ctl {

std::vector<Op> identity_ops()
{
	using namespace records;
	return {
		OP(get_router_sn, kStatus, {out_text("sn", 32)}, "serial number"),
		OP(get_router_vender, kStatus, {out_text("vendor", 16)}, "maker's name"),
		OP(get_router_model, kStatus, {out_text("model", 8)}, "model name"),
		OP(get_router_mac, kStatus, {out_mac("mac")}, "the router's MAC from the daemon"),
		OP(get_router_lan_mac, kStatus, {out_mac("mac")}, "hardware address of eth0"),
		OP(get_router_version, kStatus, {out_record("version", router_version)},
		   "firmware version and the library's build date"),
		OP(get_cpu_cfg, kStatus, {out_text("cpu", 8)}, "CPU name"),
		OP(get_mem_cfg, kStatus, {out_record("mem", mem_cfg)}, "RAM size (MB) and maker"),
		OP(get_cpu_use, kValue, {}, "CPU busy share over 100 ms"),
		OP(get_mem_use, kValue, {}, "RAM used share"),
		OP(get_duration_time, kValue, {}, "seconds since boot"),
		OP(get_name, kStatus, {out_text("name", PELORIX_NAME_SIZE)},
		   "the router's display name (kept in memory by the library)"),
		OP(set_name, kStatus, {in_text("name")}, "set the display name (this process only)"),
		OP(get_plugin_conf, kStatus,
		   {in_text("section"), in_text("key"), out_text("value", 256), fixed("max", 255)},
		   "look a key up in the plug-in configuration file"),
		OP(get_router_pin, kStatus, {out_text("pin", 13)}, "PIN from the plug-in configuration"),
		OP(pelorix_init, kValue, {}, "the host's start call (the tool makes it itself)"),
		OP(pelorix_fini, kNone, {}, "the host's stop call (the tool makes it itself)"),
		OP(get_router_is_plug, kStatus, {}, "fixed answer"),
		OP(get_router_support_ipv6, kValue, {}, "fixed answer: 1"),
		OP(set_mem_config, kStatus, {}, "fixed answer"),
		OP(tc_handle, kStatus, {}, "fixed answer"),
		OP(tpi_tc_enable, kStatus, {}, "fixed answer"),
		OP(tc_rule_handle, kStatus, {}, "fixed answer"),
	};
}

} // namespace ctl
