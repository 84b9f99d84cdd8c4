// FTP, Telnet and Samba accounts and switches, and the LED.
#include "families.h"

#include "pelorix.h"

namespace ctl {

namespace {
// Room for the Telnet and FTP getters. It sets no limit for the setters, whose rows take the text
// without a length.
constexpr size_t protocol_text = 64;
// The getters that use these sizes list no size_of(), so the library is not told the room: neither
// number may fall below what it writes.
constexpr size_t samba_text = 16;
} // namespace

std::vector<Op> service_ops()
{
	return {
		OP(set_ftp_user, returns_status, {in_text("user")}, "FTP user name (not the forbidden one)"),
		OP(set_ftp_password, returns_status, {in_secret("password")}, "FTP password"),
		OP(set_telnet_user, returns_status, {in_text("user")}, "Telnet user name (not the forbidden one)"),
		OP(set_telnet_password, returns_status, {in_secret("password")}, "Telnet password"),
		OP(set_samba_user, returns_status, {in_text("user")}, "Samba user name"),
		OP(set_samba_password, returns_status, {in_secret("password")}, "Samba password"),
		OP(set_telnetenable_switch, returns_status, {in_int("on", domains::on_off)}, "Telnet on (1) or off (0)"),
		OP(set_sambaenable_switch, returns_status, {in_int("on", domains::on_off)}, "Samba on (1) or off (0)"),
		OP(set_led_switch, returns_status, {in_int("on", domains::on_off)}, "LED on (1) or off (0)"),
		OP(set_ftp_switch, returns_status, {in_int("on", domains::on_off)}, "not supported: always 2"),
		OP(get_ftp_switch, returns_status, {out_int("on", domains::on_off)}, "whether FTP is on"),
		OP(get_telnetenable_switch, returns_status, {out_int("on", domains::on_off)}, "whether Telnet is on"),
		OP(get_sambaenable_switch, returns_status, {out_int("on", domains::on_off)}, "whether Samba is on"),
		OP(get_led_switch, returns_status, {out_int("on", domains::on_off)}, "whether the LED is on"),
		OP(get_telnet_user, returns_status, {out_text("user", protocol_text)}, "Telnet user name"),
		OP(get_telnet_password, returns_status, {out_secret("password", protocol_text)}, "Telnet password"),
		OP(get_samba_user, returns_status, {out_text("user", samba_text)}, "Samba user name"),
		OP(get_samba_password, returns_status, {out_secret("password", samba_text)}, "Samba password"),
		OP(get_ftp_user, returns_status, {out_text("user", protocol_text)}, "not readable: always 1"),
		OP(get_ftp_password, returns_status, {out_secret("password", protocol_text)},
		   "not readable: always 1"),
	};
}

} // namespace ctl
