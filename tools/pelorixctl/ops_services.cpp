// FTP, Telnet and Samba accounts and switches, and the LED.
#include "families.h"

#include "pelorix.h"

namespace ctl {

namespace {
constexpr size_t kProtocolText = 64;
constexpr size_t kSambaText = 16;
} // namespace

std::vector<Op> service_ops()
{
	return {
		OP(set_ftp_user, kStatus, {in_text("user")}, "FTP user name (not the forbidden one)"),
		OP(set_ftp_password, kStatus, {in_text("password")}, "FTP password"),
		OP(set_telnet_user, kStatus, {in_text("user")}, "Telnet user name (not the forbidden one)"),
		OP(set_telnet_password, kStatus, {in_text("password")}, "Telnet password"),
		OP(set_samba_user, kStatus, {in_text("user")}, "Samba user name"),
		OP(set_samba_password, kStatus, {in_text("password")}, "Samba password"),
		OP(set_telnetenable_switch, kStatus, {in_int("on", domains::on_off)}, "Telnet on (1) or off (0)"),
		OP(set_sambaenable_switch, kStatus, {in_int("on", domains::on_off)}, "Samba on (1) or off (0)"),
		OP(set_led_switch, kStatus, {in_int("on", domains::on_off)}, "LED on (1) or off (0)"),
		OP(set_ftp_switch, kStatus, {in_int("on", domains::on_off)}, "not supported: always 2"),
		OP(get_ftp_switch, kStatus, {out_int("on")}, "whether FTP is on"),
		OP(get_telnetenable_switch, kStatus, {out_int("on")}, "whether Telnet is on"),
		OP(get_sambaenable_switch, kStatus, {out_int("on")}, "whether Samba is on"),
		OP(get_led_switch, kStatus, {out_int("on")}, "whether the LED is on"),
		OP(get_telnet_user, kStatus, {out_text("user", kProtocolText)}, "Telnet user name"),
		OP(get_telnet_password, kStatus, {out_secret("password", kProtocolText)}, "Telnet password"),
		OP(get_samba_user, kStatus, {out_text("user", kSambaText)}, "Samba user name"),
		OP(get_samba_password, kStatus, {out_secret("password", kSambaText)}, "Samba password"),
		OP(get_ftp_user, kStatus, {out_text("user", kProtocolText)}, "not readable: always 1"),
		OP(get_ftp_password, kStatus, {out_secret("password", kProtocolText)},
		   "not readable: always 1"),
	};
}

} // namespace ctl
