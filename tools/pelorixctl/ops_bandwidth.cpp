// Per-device speeds and limits (the host's units, one eighth of the
// daemon's) and full-load mode.
#include "families.h"

#include "pelorix.h"

namespace ctl {

std::vector<Op> bandwidth_ops()
{
	// Parameters stand in the C declaration's order and number, since make_op matches them by
	// position. The getters return plain values, so 0 is an answer and not a failure; for the
	// setters anything but 0 is a failure. set_full_load_enable takes two C arguments, but the
	// tool fills the first with 0 itself, leaving only the state to type.
	return {
		OP(get_dev_us_bw, returns_value, {in_mac("mac")}, "a device's current upload speed"),
		OP(get_dev_ds_bw, returns_value, {in_mac("mac")}, "a device's current download speed"),
		OP(get_dev_us_max_bw, returns_value, {in_mac("mac")}, "a device's upload limit (0 = none)"),
		OP(get_dev_ds_max_bw, returns_value, {in_mac("mac")}, "a device's download limit (0 = none)"),
		OP(set_dev_us_max_bw, returns_status, {in_mac("mac"), in_int("limit", domains::limit)},
		   "set a device's upload limit (0 = none)"),
		OP(set_dev_ds_max_bw, returns_status, {in_mac("mac"), in_int("limit", domains::limit)},
		   "set a device's download limit (0 = none)"),
		OP(get_dev_speed, returns_value, {in_mac("mac"), in_int("kind", domains::speed_kind)},
		   "kind 0 link rate, 1 receive error %, 2 send error %"),
		OP(set_full_load_enable, returns_status, {fixed("ignored", 0), in_int("state", domains::full_load)},
		   "0 suspends every limit (full load), 1 restores them"),
	};
}

} // namespace ctl
