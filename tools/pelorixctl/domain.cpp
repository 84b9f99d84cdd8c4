#include "domain.h"

#include "pelorix.h"

#include <cstdint>

namespace ctl {

std::string check_domain(const Domain &d, uint64_t bits, bool is_signed, const std::string &text)
{
	// A huge unsigned figure is outside every domain here.
	if (!is_signed && bits > uint64_t(INT64_MAX))
		return "'" + text + "' is outside " + domain_text(d);
	int64_t value = int64_t(bits);
	if (d.codes.empty())
		return value >= d.min && value <= d.max ? "" : "'" + text + "' is outside " + domain_text(d);
	for (const Code &c : d.codes)
		if (c.value == value)
			return "";
	return "'" + text + "' is not one of " + domain_text(d);
}

std::string domain_text(const Domain &d)
{
	std::string out;
	for (const Code &c : d.codes)
		out += (out.empty() ? "" : ", ") + std::to_string(c.value) + " " + c.meaning;
	if (d.codes.empty())
		out = std::to_string(d.min) + ".." + std::to_string(d.max);
	return d.note ? out + " (" + d.note + ")" : out;
}

namespace domains {

const Domain on_off{{{0, "off"}, {1, "on"}}};
const Domain ssid_index{{{1, "2.4 GHz main"}, {2, "2.4 GHz guest"}, {3, "5 GHz main"}, {4, "5 GHz guest"}}};
const Domain band{{{0, "2.4 GHz"}, {1, "5 GHz"}}};
const Domain radio_band{{{1, "2.4 GHz"}, {2, "5 GHz"}}};
const Domain encrypt{{{PELORIX_ENCRYPT_OPEN, "open"},
		      {PELORIX_ENCRYPT_SHARE, "share (set_ssid_cfg refuses it)"},
		      {PELORIX_ENCRYPT_WPAPSK, "WPA-PSK"},
		      {PELORIX_ENCRYPT_WPA2PSK, "WPA2-PSK (guest networks only)"},
		      {PELORIX_ENCRYPT_WPAPSK_WPA2, "WPA-PSK+WPA2-PSK (guest networks only)"}},
		     0, 0, "left out, the security stays as it is; reads give 3 for every WPA kind and 6 for an unknown one"};
const Domain txpower{{{0, "keep the current power"},
		      {PELORIX_TXPOWER_LOW, "low"},
		      {PELORIX_TXPOWER_MIDDLE, "middle"},
		      {PELORIX_TXPOWER_HIGH, "high"}},
		     0, 0, "a level on write; reads give the power in dBm"};
const Domain limit{{}, 0, PELORIX_LIMIT_MAX, "the daemon stores it times 8; 0 = no limit"};
const Domain speed_kind{{{PELORIX_SPEED_LINK_RATE, "link rate (negotiated / 1024)"},
			 {PELORIX_SPEED_RX_ERRORS, "receive errors, percent"},
			 {PELORIX_SPEED_TX_ERRORS, "send errors, percent"}}};
const Domain full_load{{{0, "suspend every limit (full load)"}, {1, "restore the limits"}}};
const Domain lan_port{{}, 1, 3};
const Domain direction{{{0, "download"}, {1, "upload"}}};
const Domain macfilter_mode{{{1, "mode 1"}, {2, "mode 2"}}};
const Domain log_level{{}, 0, PELORIX_LOG_LEVEL_MAX, "0 errors only .. 3 everything"};

} // namespace domains

} // namespace ctl
