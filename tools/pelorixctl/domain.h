// What an integer argument or record field may hold: a list of codes with
// their meaning, or a range. Checked before any call, shown in help.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ctl {

struct Code {
	int64_t value;
	const char *meaning;
};

struct Domain {
	std::vector<Code> codes; // when empty, min..max
	int64_t min = 0;
	int64_t max = 0;
	const char *note = nullptr; // what help adds, e.g. a unit
};

// "" or why value lies outside the domain.
// The value comes as the integer parsed for a parameter of size bytes.
std::string check_domain(const Domain &d, uint64_t bits, bool is_signed, const std::string &text);
// "0 off, 1 on" or "1..4", with the note.
std::string domain_text(const Domain &d);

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

} // namespace domains

} // namespace ctl
