/*
 * Builds a table that pairs a library export with the reason the tool has no operation for it, and
 * looks names up in it. Some rows come from the library's own reply tables and list-handler macro
 * and so follow changes there; the others are written out by hand. The table is built once, on
 * first use, and the full list and the lookup both read that copy.
 */
#include "left_out.h"

#include "bridge/replies.h"

namespace ctl {

namespace {

// A row keeps only the pointer to its reason, so the text must live as long as the table, which
// string literals do.
constexpr const char *reply_handler =
	"a ubus reply handler the bridge registers for its requests; it needs a live reply";
constexpr const char *reply_reader = "reads a field of a reply message inside a reply handler";
constexpr const char *list_plumbing = "list reply plumbing over a caller's list head; the list getters use it";
constexpr const char *netlink_step =
	"one step of a netlink exchange on a caller's handle; macfilter_* and set_redirection make whole ones";
constexpr const char *bm_channel = "the bandwidth-manager channel's own steps; the macfilter_* operations drive it";
// Operations are named here as plain text that nothing ties to them, so renaming one means
// changing these words by hand.
constexpr const char *raw_ioctl =
	"a raw driver ioctl on a caller's buffer; ioctl_get_mib and ioctl_set_mib offer the text forms";
constexpr const char *raw_text = "works on a caller's buffer only; nothing of the router to show";

// Every reply handler and list release the library's tables name, then
// the rest by hand.
std::vector<LeftOut> left_out_rows()
{
	std::vector<LeftOut> rows;
	// A handler that several shapes name gets a row for each; the reason is the same, so the
	// lookup's answer does not depend on which it meets.
	for (const ReplyShape &shape : reply_shapes)
		rows.push_back({shape.handler, reply_handler});
// Only the last argument is used, and only as text: #release makes a string of the token, so no
// release function is called. The semicolon inside lets the expansions follow one another as
// statements.
#define LIST_RELEASE(handler, Entry, release) rows.push_back({#release, list_plumbing});
	PELORIX_LIST_HANDLERS(LIST_RELEASE)
#undef LIST_RELEASE
	rows.insert(rows.end(), {
		{"get_blobmsg_tabe", reply_reader},
		{"get_blobmsg_string", reply_reader},
		{"get_blobmsg_int", reply_reader},
		{"get_blobmsg_array", reply_reader},
		{"get_vorna_ubus_array", list_plumbing},
		{"start_ubus_cmd", "runs a request record whose reply handler is a function pointer; every getter uses it"},
		{"get_vorna_buf", "hands out the calling thread's request buffer for a request being built"},
		{"check_parameter", "checks a variable number of the caller's pointers for null"},
		{"printf_parameter_error", "only logs a fixed error line"},
		{"nl_alloc_handle", netlink_step},
		{"nl_free_handle", netlink_step},
		{"nl_connect", netlink_step},
		{"nl_init_msg", netlink_step},
		{"nl_set_msg_type", netlink_step},
		{"nl_set_msg_flg", netlink_step},
		{"nl_push_msg_blk", netlink_step},
		{"nl_append_data", netlink_step},
		{"nl_send", netlink_step},
		{"nl_recv", netlink_step},
		{"nl_try_push_and_send", netlink_step},
		{"bm_nl_init", bm_channel},
		{"bm_nl_push", bm_channel},
		{"bm_nl_fini", bm_channel},
		{"send_msg_to_kernel",
		 "sends any raw message to the kernel module; macfilter_* and set_redirection send the well-formed ones"},
		{"do_rtl_wlioctl_cmd", raw_ioctl},
		{"wlioctl_wifi_mib", raw_ioctl},
		{"iwpriv_set_private", "needs the caller's open socket and argument vector; ioctl_get_mib and ioctl_set_mib use it"},
		{"do_system", "runs a printf-formatted shell command: the operator has a shell, and shell_popen shows the runner"},
		{"log_msg", "printf-style with variable arguments; log_init and log_close cover the log file"},
		{"print_package", "hex dump of a caller's byte buffer into the log"},
		{"str_upper", raw_text},
		{"parse_id_string", raw_text},
		{"gb2312_2_utf8", "converts a caller's buffer of a given length, unterminated; do_wl_scan shows it on real names"},
		{"utf8_2_gb2312", "converts a caller's buffer of a given length, unterminated; is_cn_encode tells the encodings apart"},
		{"getPlWanIfName", "returns its argument and does nothing else"},
		{"g_devs_bandwidth_enable", "the full-load state, a data object: set_full_load_enable switches it"},
		{"g_devs_bandwidth_info", "the limits saved in full-load mode, a data object"},
		{"g_handle", "the bandwidth-manager channel's handle, a data object"},
		{"g_route_name", "the display name, a data object: get_name and set_name"},
		{"g_save_devs_info", "the saved device names, a data object: get_dev_name and add_dev_in_list"},
		{"forbidden_set_user", "the account name FTP and Telnet refuse, a data object"},
		{"log_mutex", "the log's lock, a data object"},
		{"unicode_gb2_tbl", "the GB2312 table, a data object"},
		{"wifi_iface", "the radios' interface names, a data object"},
	});
	return rows;
}

} // namespace

const std::vector<LeftOut> &left_out()
{
	// A local static is initialized once even when threads race to it. The vector is const from
	// then on, so row pointers handed out stay valid until static objects are destroyed at exit.
	static const std::vector<LeftOut> rows = left_out_rows();
	return rows;
}

const LeftOut *find_left_out(const std::string &name)
{
	// Compares the characters, not the pointers, and minds their case: "NL_SEND" does not match
	// the nl_send row.
	for (const LeftOut &l : left_out())
		if (name == l.name)
			return &l;
	return nullptr;
}

} // namespace ctl
