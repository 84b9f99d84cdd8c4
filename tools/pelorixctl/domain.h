// What an integer argument or record field may hold: a list of codes, each
// with a name and its meaning, or a range with its unit. One table per
// value: the checks before a call, the refusals and help all read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ctl {

struct Code {
	int64_t value;
	const char *name;              // what text output prints, and a word the command line takes
	const char *meaning = nullptr; // what help adds after the name
	bool read_only = false;        // a value reads give, never written
	bool read_for_several = false; // reads give it for other values too: given as read, it keeps them
};

struct Domain {
	std::vector<Code> codes; // when empty, min..max
	int64_t min = 0;
	int64_t max = 0;
	const char *unit = nullptr; // of a range, e.g. "kbit/s"
	const char *note = nullptr; // what help adds
	bool named_on_read = true;  // false where a read gives another quantity (dBm for a level)
};

// The rule a value must meet, as refusals and help print it:
// "one of 0 off, 1 on", "0..268435455 kbit/s".
std::string domain_rule(const Domain &d);
// The rule with the note, for help.
std::string domain_text(const Domain &d);

// Whether the integer parsed for a parameter lies in the domain.
bool in_domain(const Domain &d, uint64_t bits, bool is_signed);
// The code a word names (not a read-only one), or nullptr.
const Code *code_named(const Domain &d, const std::string &word);
// Whether reads give the value for several written ones.
bool read_for_several(const Domain &d, int64_t value);
// The name of a value read, or nullptr when the domain names none for it.
const char *code_name(const Domain &d, int64_t value);

// An integer argument or field of size bytes from its text: a number
// that fits (and lies in the domain, when there is one) or a code's name.
// "" or the rule the text breaks.
std::string parse_value(const std::string &text, size_t size, bool is_signed, const Domain *d, uint64_t &out);

namespace domains {

extern const Domain on_off;
extern const Domain ssid_index;
extern const Domain band;
extern const Domain radio_band;
extern const Domain encrypt;
extern const Domain txpower;
extern const Domain limit;
extern const Domain speed_kind;
extern const Domain full_load;
extern const Domain lan_port;
extern const Domain direction;
extern const Domain macfilter_mode;
extern const Domain log_level;
extern const Domain wan_type;

} // namespace domains

} // namespace ctl
