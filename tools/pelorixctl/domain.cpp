#include "domain.h"

#include "pelorix.h"
#include "text.h"

#include <cstdint>

namespace ctl {

namespace {

std::string code_text(const Code &c)
{
	std::string t = std::to_string(c.value) + " " + c.name;
	return c.meaning ? t + " (" + c.meaning + ")" : t;
}

// Help lists the read-only codes; refusals leave them out, since in_domain and code_named turn
// them down too.
std::string codes_text(const Domain &d, bool with_read_only)
{
	std::string out;
	for (const Code &c : d.codes)
		if (with_read_only || !c.read_only)
			out += (out.empty() ? "" : ", ") + code_text(c);
	return out;
}

std::string range_text(const Domain &d)
{
	std::string r = std::to_string(d.min) + ".." + std::to_string(d.max);
	return d.unit ? r + " " + d.unit : r;
}

} // namespace

std::string domain_rule(const Domain &d)
{
	return d.codes.empty() ? range_text(d) : "one of " + codes_text(d, false);
}

std::string domain_text(const Domain &d)
{
	std::string out = d.codes.empty() ? range_text(d) : codes_text(d, true);
	return d.note ? out + "; " + d.note : out;
}

bool in_domain(const Domain &d, uint64_t bits, bool is_signed)
{
	// A huge unsigned figure is outside every domain here.
	if (!is_signed && bits > uint64_t(INT64_MAX))
		return false;
	// For a signed value, bits that are all ones become -1 again. An unsigned one has passed the
	// test above, so the cast leaves it unchanged.
	int64_t value = int64_t(bits);
	if (d.codes.empty())
		return value >= d.min && value <= d.max;
	for (const Code &c : d.codes)
		if (c.value == value && !c.read_only)
			return true;
	return false;
}

const Code *code_named(const Domain &d, const std::string &word)
{
	for (const Code &c : d.codes)
		if (!c.read_only && word == c.name)
			return &c;
	return nullptr;
}

bool read_for_several(const Domain &d, int64_t value)
{
	for (const Code &c : d.codes)
		if (c.value == value)
			return c.read_for_several;
	return false;
}

// Unlike code_named, this also finds read-only codes, as a read may give them. With txpower it
// gives nullptr even for a listed value, because named_on_read is false there.
const char *code_name(const Domain &d, int64_t value)
{
	if (!d.named_on_read)
		return nullptr;
	for (const Code &c : d.codes)
		if (c.value == value)
			return c.name;
	return nullptr;
}

std::string parse_value(const std::string &text, size_t size, bool is_signed, const Domain *d, uint64_t &out)
{
	// A name wins over a number: "on" with on_off sets out to 1 without reaching parse_int, and so
	// without a check against size.
	if (d)
		if (const Code *c = code_named(*d, text)) {
			out = uint64_t(c->value);
			return "";
		}
	if (std::string rule = parse_int(text, size, is_signed, out); !rule.empty())
		return d ? domain_rule(*d) : rule;
	// When the domain refuses the number, out already holds it, so only an empty return makes out
	// usable. With lan_port, "4" parses, fails the range and returns "1..3".
	return !d || in_domain(*d, out, is_signed) ? "" : domain_rule(*d);
}

namespace domains {

const Domain on_off{{{0, "off"}, {1, "on"}}};
const Domain ssid_index{{{1, "2g_main", "2.4 GHz main network"},
			 {2, "2g_guest", "2.4 GHz guest network"},
			 {3, "5g_main", "5 GHz main network"},
			 {4, "5g_guest", "5 GHz guest network"}},
			0, 0, nullptr, nullptr, false};
const Domain band{{{0, "2.4ghz"}, {1, "5ghz"}}};
const Domain radio_band{{{1, "2.4ghz"}, {2, "5ghz"}}};
const Domain encrypt{{{0, "keep", "the security stays as it is"},
		      {PELORIX_ENCRYPT_OPEN, "open"},
		      {PELORIX_ENCRYPT_SHARE, "share", "set_ssid_cfg refuses it"},
		      {PELORIX_ENCRYPT_WPAPSK, "wpapsk", "WPA-PSK; reads give it for every WPA kind, and given as read it keeps the kind", false, true},
		      {PELORIX_ENCRYPT_WPA2PSK, "wpa2psk", "WPA2-PSK, guest networks only"},
		      {PELORIX_ENCRYPT_WPAPSK_WPA2, "wpapsk_wpa2psk", "WPA-PSK and WPA2-PSK, guest networks only"},
		      {PELORIX_ENCRYPT_UNKNOWN, "unknown", "a security the library has no code for; read only", true}},
};
const Domain txpower{{{0, "keep", "the power stays as it is"},
		      {PELORIX_TXPOWER_LOW, "low"},
		      {PELORIX_TXPOWER_MIDDLE, "middle"},
		      {PELORIX_TXPOWER_HIGH, "high"}},
		     0, 0, nullptr, "a level on write; reads give the power in dBm, which a write takes back as the level that reads so "
		     "(2.4 GHz: 14 low, 17 middle, 20 high; 5 GHz: 17, 20, 23)", false};
const Domain limit{{}, 0, PELORIX_LIMIT_MAX, "kbit/s", "0 = no limit; the daemon stores it times 8"};
const Domain speed_kind{{{PELORIX_SPEED_LINK_RATE, "link_rate", "negotiated rate / 1024"},
			 {PELORIX_SPEED_RX_ERRORS, "rx_errors", "receive errors, percent"},
			 {PELORIX_SPEED_TX_ERRORS, "tx_errors", "send errors, percent"}}};
const Domain full_load{{{0, "full_load", "suspend every limit"}, {1, "limited", "restore the limits"}}};
const Domain lan_port{{}, 1, 3};
const Domain direction{{{0, "download"}, {1, "upload"}}};
const Domain macfilter_mode{{{1, "mode1", "the kernel module's mode 1"}, {2, "mode2", "the kernel module's mode 2"}}};
const Domain wan_type{{{PELORIX_WAN_PPPOE, "pppoe"},
		       {PELORIX_WAN_STATIC, "static", "anything but DHCP and PPPoE"},
		       {PELORIX_WAN_DHCP, "dhcp"}}};
const Domain log_level{{}, 0, PELORIX_LOG_LEVEL_MAX, nullptr, "0 errors only .. 3 everything"};

} // namespace domains

} // namespace ctl
