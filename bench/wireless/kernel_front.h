// What the benchmark puts between the library and the kernel side. Every
// call goes on to the sandbox's fake kernel, whose own allocations are not
// counted as the library's, unless the in-process driver is switched on:
// then the WLAN requests of wlan0 are answered from memory, with no files
// and no system call, so a timing shows the library's own work.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

constexpr char in_process_ifname[] = "wlan0";

// The "scanResult" payload the in-process driver answers with.
void set_in_process_scan(const std::string &payload);

class InProcessDriver {
public:
	InProcessDriver();
	~InProcessDriver();
	InProcessDriver(const InProcessDriver &) = delete;
	InProcessDriver &operator=(const InProcessDriver &) = delete;
};

} // namespace bench
