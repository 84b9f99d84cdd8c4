#include "rules.h"

#include "pelorix.h"
#include "text.h"

#include <algorithm>
#include <cstring>

namespace ctl {

namespace {

// The refusal and help texts below spell these limits out as literals, so a change here needs the
// same change there.
constexpr size_t ssid_max = 63;
constexpr size_t wpa_key_min = 8;
constexpr size_t wpa_key_max = 31;

struct Rule {
	std::vector<const char *> ops;
	const char *field;                        // the field refused
	std::vector<const char *> brought_by;     // fields whose change brings the rule into play
	const char *help;                         // the rule in words
	std::string (*broken)(const unsigned char *record); // "" or the rule the record breaks
	// Checked only on the values a kept record read, never on a field
	// given: the library writes these records unchecked.
	bool kept_only = false;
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
bool is_2g(const SsidCfg &c) { return c.index == 1 || c.index == 2; }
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

std::string encrypt_unknown(const unsigned char *record)
{
	return ssid_cfg_of(record).encrypt == PELORIX_ENCRYPT_UNKNOWN ? "a security the library has a code for" : "";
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

constexpr const char *network_setters[] = {"wifi_master_set", "set_ssid_guest_cfg"};

const Rule rules[] = {
	{{"set_ssid_cfg"}, "ssid", {"ssid"}, "1..63 bytes", ssid_broken},
	{{"set_ssid_cfg"}, "encrypt", {"encrypt", "index"},
	 "not 2 share; 4 wpa2psk and 5 wpapsk_wpa2psk on a guest network (index 2, 4) only", encrypt_broken},
	{{"set_ssid_cfg"}, "key", {"key", "encrypt"},
	 "8..31 bytes with a WPA encryption (3, 4, 5); any, up to 31 bytes, when open", key_broken},
	{{"set_ssid_cfg"}, "channel", {"channel", "index"},
	 "0..13 on 2.4 GHz (index 1); 0, 36, 40, 44, 48, 149, 153, 157 or 161 on 5 GHz (index 3); "
	 "0 automatic; a guest network shares its radio's channel and writes none",
	 channel_broken},
	{{"set_ssid_cfg", network_setters[0], network_setters[1]}, "encrypt", {"encrypt"},
	 "as read, a security the library has a code for (else give encrypt and key)", encrypt_unknown, true},
	{{network_setters[0], network_setters[1]}, "ssid", {"ssid"}, "as read, 1..63 bytes", ssid_broken, true},
	{{network_setters[0], network_setters[1]}, "key", {"key", "encrypt"},
	 "as read, 8..31 bytes with a WPA encryption", key_broken, true},
	{{"set_dev_access_control"}, "mac", {"mac"}, "a device's MAC, not one beginning 00:00:00:00", device_mac_broken},
	{{"set_dev_access_control_x"}, "mac", {"mac"}, "a device's MAC, not one beginning 00:00:00:00", device_mac_broken},
};

bool applies(const Rule &r, const Op &op)
{
	for (const char *name : r.ops)
		if (std::strcmp(name, op.name) == 0)
			return true;
	return false;
}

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

// The fields each record setter writes; the rest of its record is only
// read. A network's channel and power reach the daemon through its radio,
// which set_ssid_cfg writes for a main network only.
struct Writes {
	const char *op;
	std::vector<const char *> fields;
	std::vector<const char *> main_network_only;
};

const Writes writes[] = {
	{"set_ssid_cfg", {"index", "ssid", "key", "encrypt", "enable"}, {"channel", "txpower"}},
	{"wifi_master_set", {"ssid", "key", "encrypt", "enable", "channel", "txpower"}, {}},
	{"set_ssid_guest_cfg", {"ssid", "key", "encrypt", "enable"}, {}},
	{"set_dev_access_control", {"mac", "name", "access", "internet_access"}, {}},
	{"set_dev_access_control_x", {"mac", "name", "internet_access"}, {}},
};

bool named(const std::vector<const char *> &names, const std::string &name)
{
	for (const char *n : names)
		if (name == n)
			return true;
	return false;
}

// The power each write level reads back as, in dBm, per band (0 2.4 GHz,
// 1 5 GHz): the share of full power the daemon's level stands for.
constexpr uint16_t level_dbm[2][3] = {{14, 17, 20}, {17, 20, 23}};
constexpr const char *txpower_read_rule =
	"a level, 0 keep, 1 low, 2 middle, 3 high; or the dBm a read gives for one: 14, 17, 20 "
	"on 2.4 GHz (index 1, 2), 17, 20, 23 on 5 GHz (index 3, 4)";

} // namespace

bool writes_field(const Op &op, const std::string &field, const unsigned char *record)
{
	for (const Writes &w : writes) {
		if (std::strcmp(w.op, op.name) != 0)
			continue;
		if (named(w.fields, field))
			return true;
		return named(w.main_network_only, field) && is_main_network(ssid_cfg_of(record));
	}
	return true;
}

std::vector<std::string> read_only_fields(const Op &op, const RecordType &type)
{
	std::vector<std::string> out;
	for (const Writes &w : writes)
		if (std::strcmp(w.op, op.name) == 0)
			for (const Field &f : type.fields)
				if (!named(w.fields, f.name) && !named(w.main_network_only, f.name))
					out.push_back(f.name);
	return out;
}

bool reads_as(const RecordType &type, const Field &f, const unsigned char *written, const unsigned char *read)
{
	if (std::memcmp(written + f.offset, read + f.offset, f.size) == 0)
		return true;
	if (std::strcmp(type.name, "SsidCfg") != 0 || std::strcmp(f.name, "txpower") != 0)
		return false;
	SsidCfg w = ssid_cfg_of(written), r = ssid_cfg_of(read);
	if (w.txpower < PELORIX_TXPOWER_LOW || w.txpower > PELORIX_TXPOWER_HIGH)
		return false;
	return level_dbm[is_2g(w) ? 0 : 1][w.txpower - PELORIX_TXPOWER_LOW] == r.txpower;
}

std::string write_forms(const RecordType &type, std::vector<std::pair<std::string, std::string>> &fields)
{
	if (std::strcmp(type.name, "SsidCfg") != 0)
		return "";
	std::vector<unsigned char> scratch(type.size);
	for (auto &[name, text] : fields) {
		if (name != "txpower" || encode_field(type, scratch.data(), name, text).empty())
			continue;
		uint64_t dbm = 0, index = 0;
		const char *got = nullptr;
		for (const auto &[n, t] : fields)
			if (n == "index")
				got = t.c_str();
		if (!parse_int(text, 2, false, dbm).empty() || !got ||
		    !parse_value(got, 2, false, &domains::ssid_index, index).empty())
			return refusal(name, txpower_read_rule, text);
		const uint16_t *levels = level_dbm[index == 1 || index == 2 ? 0 : 1];
		const uint16_t *at = std::find(levels, levels + 3, dbm);
		if (at == levels + 3)
			return refusal(name, txpower_read_rule, text);
		text = std::to_string(PELORIX_TXPOWER_LOW + (at - levels));
	}
	return "";
}

std::string check_rules(const Op &op, const RecordType &type, const unsigned char *record,
			const std::set<std::string> &given, bool every_rule)
{
	for (const Rule &r : rules) {
		if (!applies(r, op) || r.kept_only || (!every_rule && !in_play(r, given)))
			continue;
		if (std::string rule = r.broken(record); !rule.empty())
			return refusal(r.field, rule, shown(type, record, r.field));
	}
	return "";
}

std::string check_kept(const Op &op, const RecordType &type, const unsigned char *record,
		       const std::set<std::string> &given)
{
	for (const Rule &r : rules) {
		if (!applies(r, op) || in_play(r, given))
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
		if (applies(r, op))
			lines.push_back(std::string(r.field) + ": " + r.help);
	return lines;
}

} // namespace ctl
