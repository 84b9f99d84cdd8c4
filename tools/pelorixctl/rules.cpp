/*
 * Tests a filled record against conditions that one field's table entry cannot express, such as a
 * key length that depends on the encryption. Each row of rules ties an operation and a field to a
 * test on the raw record. check_rules picks rows by operation name and by the fields given, and
 * returns the refusal of the first one broken. rule_lines turns the same rows into help, so a new
 * row serves both.
 */
#include "rules.h"

#include "pelorix.h"
#include "text.h"

#include <cstring>

namespace ctl {

namespace {

// The refusal and help texts below spell these limits out as literals, so a change here needs the
// same change there.
constexpr size_t ssid_max = 63;
constexpr size_t wpa_key_min = 8;
constexpr size_t wpa_key_max = 31;

struct Rule {
	const char *op;
	const char *field;                        // the field refused
	std::vector<const char *> brought_by;     // fields whose change brings the rule into play
	const char *help;                         // the rule in words
	std::string (*broken)(const unsigned char *record); // "" or the rule the record breaks
};

// Copies instead of casting, so the record's bytes need no particular alignment; at least
// sizeof(SsidCfg) of them must be readable.
SsidCfg ssid_cfg_of(const unsigned char *record)
{
	SsidCfg c;
	std::memcpy(&c, record, sizeof c);
	return c;
}

bool is_main_network(const SsidCfg &c) { return c.index == 1 || c.index == 3; }
bool is_wpa(uint8_t encrypt)
{
	return encrypt == PELORIX_ENCRYPT_WPAPSK || encrypt == PELORIX_ENCRYPT_WPA2PSK ||
	       encrypt == PELORIX_ENCRYPT_WPAPSK_WPA2;
}

std::string ssid_broken(const unsigned char *record)
{
	SsidCfg c = ssid_cfg_of(record);
	size_t n = strnlen(c.ssid, sizeof c.ssid);
	return n >= 1 && n <= ssid_max ? "" : "1..63 bytes";
}

std::string encrypt_broken(const unsigned char *record)
{
	SsidCfg c = ssid_cfg_of(record);
	if (c.encrypt == PELORIX_ENCRYPT_SHARE)
		return "not 2 share, which set_ssid_cfg refuses";
	// The index decides: encrypt 4 is refused with index 1 and accepted with index 2.
	if (is_main_network(c) && (c.encrypt == PELORIX_ENCRYPT_WPA2PSK || c.encrypt == PELORIX_ENCRYPT_WPAPSK_WPA2))
		return "on a main network (index 1, 3) one of 0 keep, 1 open, 3 wpapsk";
	return "";
}

std::string key_broken(const unsigned char *record)
{
	SsidCfg c = ssid_cfg_of(record);
	size_t n = strnlen(c.key, sizeof c.key);
	// 0 keep and 1 open are not WPA codes, so the key's length is tested only for 3, 4 and 5. With
	// encrypt 3, seven bytes are refused and eight pass.
	if (!is_wpa(c.encrypt) || (n >= wpa_key_min && n <= wpa_key_max))
		return "";
	return "8..31 bytes with a WPA encryption (3 wpapsk, 4 wpa2psk, 5 wpapsk_wpa2psk)";
}

// The channel sets the library accepts per band (channel_checking).
std::string channel_broken(const unsigned char *record)
{
	static const uint16_t channels_5g[] = {0, 36, 40, 44, 48, 149, 153, 157, 161};
	SsidCfg c = ssid_cfg_of(record);
	if (c.index == 1)
		return c.channel <= 13 ? "" : "0..13 on 2.4 GHz (index 1; 0 automatic)";
	if (c.index != 3)
		return "";
	for (uint16_t ch : channels_5g)
		if (ch == c.channel)
			return "";
	return "one of 0, 36, 40, 44, 48, 149, 153, 157, 161 on 5 GHz (index 3; 0 automatic)";
}

// The library takes a MAC whose first four bytes are zero for no device.
std::string device_mac_broken(const unsigned char *record)
{
	DevCfgRecord d;
	std::memcpy(&d, record, sizeof d);
	static const uint8_t zero[4] = {};
	// Only four bytes are compared, so 00:00:00:00:12:34 is refused too.
	return std::memcmp(d.mac, zero, sizeof zero) ? "" : "a device's MAC, not one beginning 00:00:00:00";
}

// Row order decides which refusal is seen when several rules are broken. brought_by can name more
// than the refused field, because a change elsewhere can break it: giving only encrypt 3 also
// tests the key already in the record.
const Rule rules[] = {
	{"set_ssid_cfg", "ssid", {"ssid"}, "1..63 bytes", ssid_broken},
	{"set_ssid_cfg", "encrypt", {"encrypt", "index"},
	 "not 2 share; 4 wpa2psk and 5 wpapsk_wpa2psk on a guest network (index 2, 4) only", encrypt_broken},
	{"set_ssid_cfg", "key", {"key", "encrypt"},
	 "8..31 bytes with a WPA encryption (3, 4, 5); any, up to 31 bytes, when open", key_broken},
	{"set_ssid_cfg", "channel", {"channel", "index"},
	 "0..13 on 2.4 GHz (index 1); 0, 36, 40, 44, 48, 149, 153, 157 or 161 on 5 GHz (index 3); "
	 "0 automatic; a guest network shares its radio's channel and writes none",
	 channel_broken},
	{"set_dev_access_control", "mac", {"mac"}, "a device's MAC, not one beginning 00:00:00:00", device_mac_broken},
	{"set_dev_access_control_x", "mac", {"mac"}, "a device's MAC, not one beginning 00:00:00:00", device_mac_broken},
};

bool in_play(const Rule &r, const std::set<std::string> &given)
{
	for (const char *f : r.brought_by)
		if (given.count(f))
			return true;
	return false;
}

// What a refusal shows of a field's value: a secret by its length only.
std::string shown(const RecordType &type, const unsigned char *record, const char *field)
{
	const Field *f = find_field(type, field);
	if (!f)
		return "";
	const unsigned char *p = record + f->offset;
	// This branch has to stay ahead of the text fallback, which passes secret as false and would
	// print the key itself.
	if (f->kind == FieldKind::Secret)
		return std::to_string(strnlen(reinterpret_cast<const char *>(p), f->size)) + " bytes";
	if (f->kind == FieldKind::Int)
		return int_value(p, f->size, f->is_signed).scalar_text();
	if (f->kind == FieldKind::Mac)
		return mac_text(p);
	return text_value(p, f->size, false, {}).text;
}

} // namespace

std::string check_rules(const Op &op, const RecordType &type, const unsigned char *record,
			const std::set<std::string> &given, bool every_rule)
{
	for (const Rule &r : rules) {
		// With every_rule false and only index given, set_ssid_cfg runs the encrypt and channel
		// rules and skips those for ssid and key.
		if (std::strcmp(r.op, op.name) != 0 || (!every_rule && !in_play(r, given)))
			continue;
		if (std::string rule = r.broken(record); !rule.empty())
			return refusal(r.field, rule, shown(type, record, r.field));
	}
	return "";
}

std::vector<std::string> rule_lines(const Op &op)
{
	std::vector<std::string> lines;
	for (const Rule &r : rules)
		if (std::strcmp(r.op, op.name) == 0)
			lines.push_back(std::string(r.field) + ": " + r.help);
	return lines;
}

} // namespace ctl
