// Survey payloads for the fake driver: access-point records as it lays them
// out, and a survey run with what it printed.
#pragma once

#include "pelorix.h"
#include "support/wlan_fake.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace survey {

struct Bss {
	wlan_fake::Bytes bssid = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
	std::string ssid = "Home";
	uint32_t security = 0;
	uint32_t width = 0;
	uint16_t capability = 0;
	uint8_t channel = 6;
	uint8_t signal = 40;
	uint8_t standard = 0x0B;
};

constexpr size_t record_size = 176;

template <typename T>
void put(std::string &r, size_t at, T value)
{
	std::memcpy(&r[at], &value, sizeof value);
}

inline std::string record(const Bss &b)
{
	std::string r(record_size, '\0');
	std::memcpy(&r[0], b.bssid.data(), 6);
	std::memcpy(&r[6], b.ssid.data(), std::min<size_t>(b.ssid.size(), 90));
	put(r, 96, b.security);
	put(r, 100, b.width);
	put(r, 106, b.capability);
	put(r, 108, b.channel);
	put(r, 126, b.signal);
	put(r, 128, b.standard);
	return r;
}

// The "scanResult" payload: count byte, 3 unused bytes, the records.
inline std::string payload(const std::vector<Bss> &list, int count = -1)
{
	std::string p(4, '\0');
	p[0] = char(count < 0 ? list.size() : count);
	for (const Bss &b : list)
		p += record(b);
	return p;
}

struct Scan {
	int rc;
	SiteSurveyList list;
	std::string out;
	std::string err;

	~Scan() { std::free(list.entries); }
};

// Fills the list with a marker first, so an untouched list shows.
inline void scan(const char *ifname, Scan &r)
{
	r.list.count = 0xDEAD;
	r.list.entries = nullptr;
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	r.rc = do_wl_scan(ifname, &r.list);
	r.err = testing::internal::GetCapturedStderr();
	r.out = testing::internal::GetCapturedStdout();
}

inline size_t count_of(const std::vector<std::string> &log, const std::string &what)
{
	size_t n = 0;
	for (const std::string &line : log)
		n += line.find(what) != std::string::npos;
	return n;
}

} // namespace survey
