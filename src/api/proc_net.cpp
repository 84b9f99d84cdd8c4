// /proc/net/dev and /proc/net/ip_conntrack.
#include "api/proc_net.h"

#include "common/fixed_path.h"
#include "common/lines.h"
#include "common/trace.h"
#include "common/unique.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr const char dev_path[] = "/proc/net/dev";
constexpr const char conntrack_path[] = "/proc/net/ip_conntrack";
// Columns after the colon: received bytes first, transmitted bytes ninth.
constexpr int received_column = 0;
constexpr int transmitted_column = 8;

// The counters follow the colon; a wide count may touch it ("eth1:123456789"),
// so the line is split there rather than at white space.
bool parse_dev_line(const char *line, const char *ifname, DevBytes &out)
{
	const char *colon = std::strchr(line, ':');
	if (!colon)
		return false;
	// The kernel pads names on the left with blanks. The skip stops at the colon at the latest, so
	// the length taken below is never negative.
	const char *name = line + std::strspn(line, " \t");
	size_t len = std::strlen(ifname);
	// Comparing lengths first makes the match exact: "eth1" has 4 characters and does not take the
	// line of "eth10", which has 5. strncmp is needed because the name in the line ends at the
	// colon, not at a NUL.
	if (static_cast<size_t>(colon - name) != len || std::strncmp(name, ifname, len) != 0)
		return false;
	uint64_t columns[transmitted_column + 1] = {};
	const char *p = colon + 1;
	for (auto &c : columns) {
		char *end;
		unsigned long long v = std::strtoull(p, &end, 10);
		// No digits were consumed, so this column and the later ones keep the zeros they started
		// with.
		if (end == p)
			break;
		c = v;
		p = end;
	}
	out = {columns[received_column], columns[transmitted_column]};
	return true;
}

} // namespace

bool read_dev_bytes(const char *ifname, DevBytes &out)
{
	// Cleared before the open, so the caller reads zeros both on failure and when no line matches.
	out = {};
	std::string path = fixed_path(dev_path);
	UniqueFile f(std::fopen(path.c_str(), "r"));
	if (!f)
		return false;
	for_each_line(f.get(), [&](const char *line, size_t) {
		// The callback returns true to go on, hence the negation: reading stops at the first line
		// that matches.
		return !parse_dev_line(line, ifname, out);
	});
	return true;
}

uint32_t get_conntrack_num(const char *text)
{
	std::string path = fixed_path(conntrack_path);
	UniqueFile f(std::fopen(path.c_str(), "r"));
	if (!f) {
		TRACE_ERROR(1237, "Open %s\n", path.c_str());
		return UINT32_MAX;
	}
	uint32_t count = 0;
	for_each_line(f.get(), [&](const char *line, size_t) {
		// A null text must be tested first, because strstr may not be given one. An empty text is
		// found in every line, so it counts them all too.
		if (!text || std::strstr(line, text))
			count++;
		return true;
	});
	return count;
}

uint64_t get_ifname_flow_info(const char *ifname, uint32_t direction)
{
	DevBytes bytes;
	if (!read_dev_bytes(ifname, bytes)) {
		TRACE_ERROR(1295, "Open %s\n", dev_path);
		return UINT64_MAX;
	}
	// Whole KiB, rounded down: 1023 bytes give 0 and 2048 give 2. After the shift no count can
	// reach UINT64_MAX, so the error value stays distinct.
	return (direction == 1 ? bytes.transmitted : bytes.received) >> 10;
}
