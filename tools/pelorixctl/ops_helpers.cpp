// Building blocks the library also offers the host: logging and shell,
// interfaces, MAC texts, files, the object table, the single-instance lock.
#include "families.h"

#include "pelorix.h"

namespace ctl {

namespace {
constexpr size_t address_text = 32;
// Room for the one output line that shell_popen hands back. In this table size_of() stands
// directly after the buffer it measures, so a buffer and its size have to be moved together.
constexpr size_t line_text = 256;
// Two rows share this number but not its use: envram_get_common lists size_of() after the buffer,
// while apmib_get_common lists the buffer alone, so no size goes along with that call.
constexpr size_t store_text = 64;
constexpr uint64_t strip_line_ends = 1;
} // namespace

// The kind of return is chosen by what the number means. get_file_size gives 0 for an empty file
// and also for one it cannot examine, so it is a value and no status. In the same way the 1 of
// envram_get_common is a status, while the 1 of get_int_envram_value is reported as the value
// itself.
std::vector<Op> helper_ops()
{
	// The list in braces gives a function's parameters in their order, so a new row has to follow
	// the declaration in pelorix.h. Of these rows only already_running ends in true.
	return {
		OP(log_init, returns_non_negative, {in_text("name"), in_int("level", domains::log_level)},
		   "log to /var/log_file_NAME at LEVEL 0..3 (join the calls to log with '+')"),
		OP(log_close, returns_value, {}, "close the log file"),
		OP(shell_popen, returns_value, {in_text("command"), out_text("line", line_text), size_of(),
						 fixed("strip", strip_line_ends)},
		   "run a shell command: its exit status and first line of output"),
		OP(get_eth_name, returns_text, {in_int("index")}, "interface name of a fixed interface index"),
		OP(dev_mac_fetch, returns_status,
		   {out_mac_text("mac", PELORIX_MAC_TEXT_SIZE), size_of(), in_text("ifname")},
		   "hardware address of an interface"),
		OP(get_ifname_ip, returns_status, {in_text("ifname"), out_text("address", address_text), size_of()},
		   "IPv4 address of an interface"),
		OP(get_ifname_mask, returns_status, {in_text("ifname"), out_text("netmask", address_text), size_of()},
		   "IPv4 netmask of an interface"),
		OP(get_ifname_mtu, returns_value, {in_text("ifname")}, "MTU of an interface (-1 on failure)"),
		// Its output is the 12-digit form itself, so it stays as written.
		OP(mac_ntop, returns_value, {in_mac("mac"), out_text("text", PELORIX_MAC_TEXT_SIZE)},
		   "MAC as 12 lower-case hex digits"),
		OP(mac_aton, returns_value, {in_text("text"), out_mac("mac"), fixed("max", PELORIX_MAC_LEN)},
		   "MAC text (with or without separators) into 6 bytes"),
		OP(get_delete_pos, returns_text, {in_text("list"), in_text("item")},
		   "the comma-separated LIST from where ITEM stands as a whole element"),
		OP(get_file_size, returns_value, {in_text("path")}, "a file's size (0 when it cannot be examined)"),
		OP(file_content_clear, returns_status, {in_text("path")}, "empty a file, creating it"),
		OP(add_info_to_file, returns_status, {in_text("path"), in_text("text")}, "append a line to a file"),
		OP(envram_get_common, returns_status, {in_text("key"), out_text("value", store_text), size_of()},
		   "no configuration store on this router: 1"),
		OP(get_int_envram_value, returns_value, {in_text("key")}, "no configuration store: 1"),
		OP(envram_set_common, returns_status, {in_text("key"), in_text("value")}, "no configuration store: 0"),
		OP(apmib_get_common, returns_value, {in_int("id"), out_text("value", store_text)},
		   "no configuration store: -1"),
		OP(apmib_set_common, returns_value, {in_int("id"), in_text("value")}, "no configuration store: -1"),
		OP(init_gb2312_sort_enty, returns_nothing, {}, "kept for hosts that call it; does nothing"),
		OP(is_cn_encode, returns_value, {in_text("text")}, "0 ASCII or undecided, 1 GB2312, 2 UTF-8"),
		OP(get_vorna_string, returns_text, {in_int("index")}, "daemon object name of a table row"),
		OP(get_vorna_string_with_idx, returns_non_negative,
		   {in_int("index"), in_int("value"), out_text("object", PELORIX_OBJ_NAME_SIZE)},
		   "a table row's object name with its %d filled in"),
		OP(already_running, returns_status, {in_text("name")},
		   "take the single-instance lock /var/run/NAME.pid", true),
	};
}

} // namespace ctl
