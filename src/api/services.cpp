// FTP, Telnet and Samba accounts and switches, and the LED.
#include "api/daemon_request.h"
#include "common/export_guard.h"

#include <cstring>

// Consulted by set_user before an FTP or Telnet user name is sent.
ForbiddenUser forbidden_set_user = {1, {1, 1}, "root"};

namespace {

// The host may change forbidden_set_user at any time: take one copy, and
// bound the name by its field, since the host need not terminate it.
bool user_forbidden(const char *user)
{
	ForbiddenUser now;
	memcpy(&now, &forbidden_set_user, sizeof now);
	// A zero check field switches the whole test off, whatever the name field holds.
	if (!now.check)
		return false;
	// One byte longer than the field and zeroed, so a name that fills the field completely still
	// ends in a NUL for strcmp.
	char name[sizeof now.name + 1] = {};
	memcpy(name, now.name, sizeof now.name);
	return strcmp(user, name) == 0;
}

// The common path of the text setters. Only null is stopped here; an empty text goes to the daemon
// like any other, and the daemon call's status is returned as it is.
template <typename Request> pelorix_status send_text(const char *text)
{
	if (!text)
		return PELORIX_FAIL;
	return daemon_send<Request>(text);
}

template <typename Request> pelorix_status set_user(const char *user)
{
	// A null user skips the comparison, since strcmp may not be given one, and then fails in
	// send_text. So null gives PELORIX_FAIL, while a forbidden name gives PELORIX_REFUSED and is
	// never sent.
	if (user && user_forbidden(user))
		return PELORIX_REFUSED;
	return send_text<Request>(user);
}

template <typename Request> pelorix_status send_switch(uint32_t on)
{
	// 0 and 1 go to the daemon as numbers; 2 and above are refused without a request.
	if (on > 1)
		return PELORIX_REFUSED;
	return daemon_send<Request>(on);
}

// The FTP and Telnet switches arrive in one reply, so the caller passes a member pointer to say
// which field it wants.
pelorix_status read_protocol_switch(uint8_t *on, int32_t ProtocolSwitchReply::*field)
{
	if (!on)
		return PELORIX_FAIL;
	// The result is stored inside the callback, so *on keeps its old value whenever the callback
	// is not run.
	return read_record<request::ProtocolSwitchGet>(
		[&](const ProtocolSwitchReply &r) { *on = uint8_t(r.*field); });
}

} // namespace

pelorix_status set_ftp_user(const char *user)
try {
	// The request type given as template argument is all that tells this setter from the Telnet
	// one; the forbidden name test is shared.
	return set_user<request::FtpUserSet>(user);
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status set_ftp_password(const char *password)
try {
	return send_text<request::FtpPasswordSet>(password);
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status set_telnet_user(const char *user)
try {
	return set_user<request::TelnetUserSet>(user);
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status set_telnet_password(const char *password)
try {
	return send_text<request::TelnetPasswordSet>(password);
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status set_samba_user(const char *user)
try {
	return send_text<request::SambaUserSet>(user);
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status set_samba_password(const char *password)
try {
	return send_text<request::SambaPasswordSet>(password);
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status set_telnetenable_switch(uint32_t on)
try {
	return send_switch<request::TelnetSwitchSet>(on);
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status set_sambaenable_switch(uint32_t on)
try {
	return send_switch<request::SambaSwitchSet>(on);
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status set_led_switch(uint32_t on)
try {
	// This cannot be folded into send_switch: out of range is PELORIX_RANGE here and
	// PELORIX_REFUSED there, and the LED request takes a word where the other switches take a
	// number.
	if (on > 1)
		return PELORIX_RANGE;
	return send_text<request::LedSet>(on ? "on" : "off");
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status set_ftp_switch(uint32_t)
try {
	return PELORIX_RANGE;
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status get_ftp_switch(uint8_t *on)
try {
	return read_protocol_switch(on, &ProtocolSwitchReply::ftpenable);
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status get_telnetenable_switch(uint8_t *on)
try {
	return read_protocol_switch(on, &ProtocolSwitchReply::telnetenable);
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status get_sambaenable_switch(uint8_t *on)
try {
	if (!on)
		return PELORIX_FAIL;
	// The SambaGet reply holds the switch as well as the user name and password, so the three
	// Samba getters use the same request and pick different fields.
	return read_record<request::SambaGet>([&](const SambaReply &r) { *on = uint8_t(r.enable); });
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status get_led_switch(uint8_t *on)
try {
	if (!on)
		return PELORIX_FAIL;
	// Only the exact text "off" reads as 0; any other status, not just "on", reads as 1.
	return read_record<request::LedGet>(
		[&](const LedStatusReply &r) { *on = strcmp(r.status, "off") != 0; });
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status get_telnet_user(char *out)
try {
	// The user name and the password are fetched by separate calls, so a change made between the
	// two can leave a caller with a pair that never belonged together.
	return read_text<request::ProtocolAccountGet>(out, &ProtocolAccountReply::telnet_user);
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status get_telnet_password(char *out)
try {
	return read_text<request::ProtocolAccountGet>(out, &ProtocolAccountReply::telnet_password);
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status get_samba_user(char *out)
try {
	return read_text<request::SambaGet>(out, &SambaReply::username);
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status get_samba_password(char *out)
try {
	return read_text<request::SambaGet>(out, &SambaReply::password);
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status get_ftp_user(char *)
try {
	return PELORIX_FAIL;
}
EXPORT_FAILS_WITH(PELORIX_FAIL)

pelorix_status get_ftp_password(char *)
try {
	return PELORIX_FAIL;
}
EXPORT_FAILS_WITH(PELORIX_FAIL)
