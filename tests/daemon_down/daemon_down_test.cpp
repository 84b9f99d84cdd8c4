// With the daemon down every daemon-backed operation returns 1 and leaves
// the caller's buffers as they were.
#include "pelorix.h"

#include "support/capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
// Neither 0 nor 1, so a byte that a failed call clears or sets shows up in the comparison.
constexpr unsigned char untouched = 0xEE;

TEST(DaemonDown, GettersFailWithBuffersUntouched)
{
	struct Case {
		const char *name;
		// Every call gets both buffers. A getter with one output ignores the second, which must
		// then keep its fill too.
		std::function<pelorix_status(unsigned char *, unsigned char *)> call;
	};
	const Case cases[] = {
		{"get_router_sn", [](unsigned char *a, unsigned char *) { return get_router_sn((char *)a); }},
		{"get_router_vender", [](unsigned char *a, unsigned char *) { return get_router_vender((char *)a); }},
		{"get_router_model", [](unsigned char *a, unsigned char *) { return get_router_model((char *)a); }},
		{"get_router_mac", [](unsigned char *a, unsigned char *) { return get_router_mac(a); }},
		{"get_dns", [](unsigned char *a, unsigned char *b) {
			 return get_dns(reinterpret_cast<uint32_t *>(a), reinterpret_cast<uint32_t *>(b));
		 }},
		{"get_router_pppoe_conf", [](unsigned char *a, unsigned char *b) {
			 return get_router_pppoe_conf((char *)a, (char *)b);
		 }},
	};
	for (const auto &c : cases) {
		// get_dns is handed these bytes as uint32_t pointers, so they need four-byte alignment.
		alignas(4) unsigned char a[64], b[64];
		std::memset(a, untouched, sizeof(a));
		std::memset(b, untouched, sizeof(b));
		sim::capture([&] { EXPECT_EQ(c.call(a, b), 1) << c.name; });
		EXPECT_EQ(Bytes(a, a + sizeof(a)), Bytes(sizeof(a), untouched)) << c.name;
		EXPECT_EQ(Bytes(b, b + sizeof(b)), Bytes(sizeof(b), untouched)) << c.name;
	}
}

TEST(DaemonDown, WanConfigHoldsOnlyWhatCameBeforeTheRequest)
{
	WanConfig cfg;
	std::memset(&cfg, untouched, sizeof(cfg));
	sim::capture([&] { EXPECT_EQ(get_wan_cfg(&cfg, 1), PELORIX_FAIL); });
	Bytes want(sizeof(cfg), untouched);
	// The index asked for, 1, as two bytes with the low one first. It is stored before the request
	// goes out, so it survives the failure.
	want[0] = 1;
	want[1] = 0;
	// Bytes 13 to 204 and 217 to 224 are cleared up front. Everything else past the index, such as
	// bytes 2 to 12, must still be 0xEE.
	std::fill(want.begin() + 13, want.begin() + 205, 0); // the three names
	std::fill(want.begin() + 217, want.begin() + 225, 0); // both DNS servers
	auto *raw = reinterpret_cast<const unsigned char *>(&cfg);
	EXPECT_EQ(Bytes(raw, raw + sizeof(cfg)), want);

	// One slot is enough: the count and the first index are filled in even though the call fails.
	WanConfig cfgs[1];
	uint16_t count = 0;
	sim::capture([&] { EXPECT_EQ(get_wans_cfg(cfgs, &count), PELORIX_FAIL); });
	EXPECT_EQ(count, 1);
	EXPECT_EQ(cfgs[0].wan_index, 1);
}

TEST(DaemonDown, SettersAndTheLinkStatusFail)
{
	sim::capture([&] {
		EXPECT_EQ(set_dns(0x08080808, 0x01010101), PELORIX_FAIL);
		EXPECT_EQ(set_router_pppoe_conf("user", "pwd"), PELORIX_FAIL);
		// This call returns the status itself and has no error code, so a dead daemon reads as 0.
		EXPECT_EQ(get_lan_con_status(1), 0);
	});
}

} // namespace
