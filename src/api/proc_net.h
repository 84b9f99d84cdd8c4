// Readers of the kernel's network text files.
#pragma once

#include <cstdint>

// Byte counters of one interface line of /proc/net/dev.
struct DevBytes {
	uint64_t received;
	uint64_t transmitted;
};

// Finds the line of ifname (the whole name before the colon) in
// /proc/net/dev. False when the file cannot be opened; a missing line or a
// counter that does not parse gives 0.
bool read_dev_bytes(const char *ifname, DevBytes &out);

// Lines of /proc/net/ip_conntrack containing text (all lines for null);
// all ones when the file cannot be opened.
uint32_t get_conntrack_num(const char *text);

// KiB transmitted (direction 1) or received (any other) on ifname; all ones
// when /proc/net/dev cannot be opened.
uint64_t get_ifname_flow_info(const char *ifname, uint32_t direction);
