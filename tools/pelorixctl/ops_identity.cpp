// Identity, status and lifecycle.
#include "families.h"

#include "pelorix.h"
#include "records.h"

namespace ctl {

// The records namespace supplies router_version and mem_cfg, the layouts by which two of the
// outputs are decoded. get_router_support_ipv6 is a value among the fixed answers, because its 1
// is the answer and not a status.
std::vector<Op> identity_ops()
{
	using namespace records;
	// get_plugin_conf pairs a 256-byte buffer with a fixed max of 255, one less than the room, so
	// the two numbers have to change together. A name given to set_name lives in this process
	// only: get_name can show it later in the same chain, but not in another run of the tool.
	return {
		OP(get_router_sn, returns_status, {out_text("sn", 32)}, "serial number"),
		OP(get_router_vender, returns_status, {out_text("vendor", 16)}, "maker's name"),
		OP(get_router_model, returns_status, {out_text("model", 8)}, "model name"),
		OP(get_router_mac, returns_status, {out_mac("mac")}, "the router's MAC from the daemon"),
		OP(get_router_lan_mac, returns_status, {out_mac("mac")}, "hardware address of eth0"),
		OP(get_router_version, returns_status, {out_record("version", router_version)},
		   "firmware version and the library's build date"),
		OP(get_cpu_cfg, returns_status, {out_text("cpu", 8)}, "CPU name"),
		OP(get_mem_cfg, returns_status, {out_record("mem", mem_cfg)}, "RAM size (MB) and maker"),
		OP(get_cpu_use, returns_value, {}, "CPU busy share over 100 ms"),
		OP(get_mem_use, returns_value, {}, "RAM used share"),
		OP(get_duration_time, returns_value, {}, "seconds since boot"),
		OP(get_name, returns_status, {out_text("name", PELORIX_NAME_SIZE)},
		   "the router's display name (kept in memory by the library)"),
		OP(set_name, returns_status, {in_text("name")}, "set the display name (this process only)"),
		OP(get_plugin_conf, returns_status,
		   {in_text("section"), in_text("key"), out_text("value", 256), fixed("max", 255)},
		   "look a key up in the plug-in configuration file"),
		OP(get_router_pin, returns_status, {out_text("pin", 13)}, "PIN from the plug-in configuration"),
		OP(pelorix_init, returns_value, {}, "the host's start call (the tool makes it itself)"),
		OP(pelorix_fini, returns_nothing, {}, "the host's stop call (the tool makes it itself)"),
		OP(get_router_is_plug, returns_status, {}, "fixed answer"),
		OP(get_router_support_ipv6, returns_value, {}, "fixed answer: 1"),
		OP(set_mem_config, returns_status, {}, "fixed answer"),
		OP(tc_handle, returns_status, {}, "fixed answer"),
		OP(tpi_tc_enable, returns_status, {}, "fixed answer"),
		OP(tc_rule_handle, returns_status, {}, "fixed answer"),
	};
}

} // namespace ctl
