// FTP, Telnet and Samba accounts and switches, and the LED.
#include "api/daemon_request.h"

#include <cstring>

ForbiddenUser forbidden_set_user = {1, {1, 1}, "root"};

namespace {

// The host may change forbidden_set_user at any time: take one copy, and
// bound the name by its field, since the host need not terminate it.
bool user_forbidden(const char *user)
{
	ForbiddenUser now;
	memcpy(&now, &forbidden_set_user, sizeof now);
	if (!now.check)
		return false;
	char name[sizeof now.name + 1] = {};
	memcpy(name, now.name, sizeof now.name);
	return strcmp(user, name) == 0;
}

pelorix_status send_text(uint32_t object, const char *method, const char *field, const char *text)
{
	if (!text)
		return PELORIX_FAIL;
	return daemon_send(object, method, [&](blob_buf *b) {
		blobmsg_add_string(b, field, text);
	});
}

pelorix_status set_account(const char *field, const char *text)
{
	return send_text(PELORIX_OBJ_VORNA_MF, "set_protocol_account", field, text);
}

pelorix_status set_user(const char *field, const char *user)
{
	if (user && user_forbidden(user))
		return PELORIX_REFUSED;
	return set_account(field, user);
}

pelorix_status send_switch(uint32_t object, const char *method, const char *field, uint32_t on)
{
	if (on > 1)
		return PELORIX_REFUSED;
	return daemon_send(object, method, [&](blob_buf *b) {
		blobmsg_add_u32(b, field, on);
	});
}

pelorix_status read_protocol_switch(uint8_t *on, int32_t ProtocolSwitchReply::*field)
{
	if (!on)
		return PELORIX_FAIL;
	return read_record<ProtocolSwitchReply>(
		[&](const ProtocolSwitchReply &r) { *on = uint8_t(r.*field); });
}

} // namespace

pelorix_status set_ftp_user(const char *user)
{
	return set_user("ftp_user", user);
}

pelorix_status set_ftp_password(const char *password)
{
	return set_account("ftp_password", password);
}

pelorix_status set_telnet_user(const char *user)
{
	return set_user("telnet_user", user);
}

pelorix_status set_telnet_password(const char *password)
{
	return set_account("telnet_password", password);
}

pelorix_status set_samba_user(const char *user)
{
	return send_text(PELORIX_OBJ_SAMBA, "set", "username", user);
}

pelorix_status set_samba_password(const char *password)
{
	return send_text(PELORIX_OBJ_SAMBA, "set", "password", password);
}

pelorix_status set_telnetenable_switch(uint32_t on)
{
	return send_switch(PELORIX_OBJ_VORNA_MF, "set_protocol_switch", "telnetenable", on);
}

pelorix_status set_sambaenable_switch(uint32_t on)
{
	return send_switch(PELORIX_OBJ_SAMBA, "set", "enable", on);
}

pelorix_status set_led_switch(uint32_t on)
{
	if (on > 1)
		return PELORIX_RANGE;
	return send_text(PELORIX_OBJ_LEDSWITCH, "set", "status", on ? "on" : "off");
}

pelorix_status set_ftp_switch(uint32_t)
{
	return PELORIX_RANGE;
}

pelorix_status get_ftp_switch(uint8_t *on)
{
	return read_protocol_switch(on, &ProtocolSwitchReply::ftpenable);
}

pelorix_status get_telnetenable_switch(uint8_t *on)
{
	return read_protocol_switch(on, &ProtocolSwitchReply::telnetenable);
}

pelorix_status get_sambaenable_switch(uint8_t *on)
{
	if (!on)
		return PELORIX_FAIL;
	return read_record<SambaReply>([&](const SambaReply &r) { *on = uint8_t(r.enable); });
}

pelorix_status get_led_switch(uint8_t *on)
{
	if (!on)
		return PELORIX_FAIL;
	return read_record<LedStatusReply>(
		[&](const LedStatusReply &r) { *on = strcmp(r.status, "off") != 0; });
}

pelorix_status get_telnet_user(char *out)
{
	return read_text(out, &ProtocolAccountReply::telnet_user);
}

pelorix_status get_telnet_password(char *out)
{
	return read_text(out, &ProtocolAccountReply::telnet_password);
}

pelorix_status get_samba_user(char *out)
{
	return read_text(out, &SambaReply::username);
}

pelorix_status get_samba_password(char *out)
{
	return read_text(out, &SambaReply::password);
}

pelorix_status get_ftp_user(char *)
{
	return PELORIX_FAIL;
}

pelorix_status get_ftp_password(char *)
{
	return PELORIX_FAIL;
}
