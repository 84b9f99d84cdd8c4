// Attached devices, their names and access rights, and the blacklist.
#include "families.h"

#include "pelorix.h"
#include "records.h"

namespace ctl {

namespace {
// Size of the buffer get_dev_name fills. Its row passes no size to the library, so this must cover
// the longest name written, with its terminator.
constexpr size_t dev_name_size = 64;
} // namespace

std::vector<Op> device_ops()
{
	using namespace records;
	return {
		OP(get_dev_cfg, returns_status, {out_record("dev", dev_cfg), in_mac("mac")},
		   "one attached device by MAC"),
		OP(get_devs_cfg, returns_status, {out_array("devices", dev_cfg, PELORIX_DEVS_MAX), out_count()},
		   "the active attached devices (saves each one's name for renaming)"),
		OP(get_dev_black_list, returns_status, {out_macs("blacklist", PELORIX_BLACKLIST_MAX), out_count()},
		   "the blocked devices"),
		OP(del_dev_black_list, returns_status, {in_mac_text("mac")},
		   "unblock a device (exit 4 when no blacklist entry matches)"),
		OP(set_dev_internetaccessright, returns_status, {in_mac("mac"), in_int("flag", domains::on_off)},
		   "allow (1) or deny (0) a device internet access"),
		OP(set_dev_access_control, returns_status, {in_record("dev", dev_cfg, "get_dev_cfg", "mac")},
		   "block (access=0) or unblock (access=1) a device, with its internet right"),
		OP(set_dev_access_control_x, returns_status, {in_record("dev", dev_cfg, "get_dev_cfg", "mac")},
		   "block (internet_access=0) or unblock (internet_access=1) a device"),
		OP(set_dev_name, returns_status, {in_mac("mac"), in_text("name")},
		   "rename a device: run get_devs_cfg first in the same chain (get_devs_cfg + set_dev_name ...), else status 4; the router's own MAC renames the router"),
		OP(get_dev_name, returns_status, {in_mac("mac"), out_text("name", dev_name_size)},
		   "the saved name of a device"),
		OP(set_dev_access, returns_status, {}, "does nothing"),
		OP(add_dev_in_list, returns_status, {in_mac("mac"), in_text("name")},
		   "save a device name in the next free slot"),
		OP(check_mac_in_list, returns_value, {in_mac("mac")}, "1 when a device is saved"),
		OP(updata_dev_info, returns_status, {in_mac("mac"), in_text("name")},
		   "save a device seen for the first time"),
		OP(dev_in_black_list, returns_value, {in_mac("mac")}, "1 when a device is blocked"),
	};
}

} // namespace ctl
