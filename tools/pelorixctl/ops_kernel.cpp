// The kernel module: MAC filter and URL redirection.
#include "families.h"

#include "pelorix.h"

namespace ctl {

std::vector<Op> kernel_ops()
{
	return {
		OP(macfilter_enable, kStatus, {in_int("mode", domains::macfilter_mode)}, "switch the MAC filter on, mode 1 or 2"),
		OP(macfilter_disable, kStatus, {}, "switch the MAC filter off"),
		OP(macfilter_clear_node, kStatus, {}, "remove every address from the MAC filter"),
		OP(macfilter_add_nodes, kStatus, {in_macs("macs"), count_of()},
		   "add addresses to the MAC filter"),
		OP(macfilter_del_nodes, kStatus, {in_macs("macs"), count_of()},
		   "remove addresses from the MAC filter"),
		OP(set_redirection, kStatus, {in_text("url")},
		   "redirect web requests to url (\"\" turns it off)"),
		OP(redirection_reload, kStatus, {}, "re-apply the stored redirection"),
	};
}

} // namespace ctl
