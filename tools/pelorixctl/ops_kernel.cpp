// The kernel module: MAC filter and URL redirection.
#include "families.h"

#include "pelorix.h"

namespace ctl {

std::vector<Op> kernel_ops()
{
	// count_of() follows in_macs() in both rows that take addresses, so the number comes from the
	// list itself and the user does not type it. The two entries belong together, in this order;
	// macfilter_clear_node needs neither, as it empties the filter whole.
	return {
		OP(macfilter_enable, returns_status, {in_int("mode", domains::macfilter_mode)}, "switch the MAC filter on, mode 1 or 2"),
		OP(macfilter_disable, returns_status, {}, "switch the MAC filter off"),
		OP(macfilter_clear_node, returns_status, {}, "remove every address from the MAC filter"),
		OP(macfilter_add_nodes, returns_status, {in_macs("macs"), count_of()},
		   "add addresses to the MAC filter"),
		OP(macfilter_del_nodes, returns_status, {in_macs("macs"), count_of()},
		   "remove addresses from the MAC filter"),
		OP(set_redirection, returns_status, {in_text("url")},
		   "redirect web requests to url (\"\" turns it off)"),
		OP(redirection_reload, returns_status, {}, "re-apply the stored redirection"),
	};
}

} // namespace ctl
