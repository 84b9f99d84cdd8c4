// With the daemon down every daemon-backed operation returns 1 and leaves
// the caller's buffers as they were.
#include "pelorix.h"

#include "support/capture.h"

#include "op.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
// Neither 0 nor 1, so a byte that a failed call clears or sets shows up in the comparison.
constexpr unsigned char untouched = 0xEE;

// The catalog's getters whose every parameter is a plain output (text, MAC,
// address, number): each asks the daemon, except these, which answer from
// the router itself.
const std::set<std::string> answered_locally = {
	"get_router_lan_mac", // eth0's hardware address, by ioctl
	"get_name",           // the display name the library holds
	"get_cpu_cfg",        // a fixed name
	"get_router_pin",     // the plug-in configuration file
};

bool plain_output(const ctl::Param &p)
{
	using ctl::ParamKind;
	return p.kind == ParamKind::OutText || p.kind == ParamKind::OutMac || p.kind == ParamKind::OutIpv4 ||
	       p.kind == ParamKind::OutInt;
}

bool plain_getter(const ctl::Op &op)
{
	return op.result == ctl::ResultKind::Status && !op.params.empty() &&
	       std::all_of(op.params.begin(), op.params.end(), plain_output);
}

size_t output_size(const ctl::Param &p)
{
	return p.kind == ctl::ParamKind::OutText ? p.size : p.c_size;
}

TEST(DaemonDown, GettersFailWithBuffersUntouched)
{
	int swept = 0;
	for (const ctl::Op &op : ctl::catalog()) {
		if (!plain_getter(op) || answered_locally.count(op.name))
			continue;
		SCOPED_TRACE(op.name);
		void *fn = dlsym(RTLD_DEFAULT, op.name);
		ASSERT_NE(fn, nullptr);
		std::vector<ctl::Slot> slots(op.params.size());
		for (size_t i = 0; i < slots.size(); i++)
			slots[i].bytes.assign(output_size(op.params[i]) + 16, untouched);
		ctl::Returned r;
		sim::capture([&] { r = op.invoke(fn, slots); });
		EXPECT_EQ(r.s, 1);
		for (const ctl::Slot &slot : slots)
			EXPECT_EQ(slot.bytes, Bytes(slot.bytes.size(), untouched));
		swept++;
	}
	EXPECT_GT(swept, 0);
	for (const std::string &name : answered_locally) {
		const ctl::Op *op = ctl::find_op(name);
		EXPECT_TRUE(op && plain_getter(*op)) << name << " is no getter of the sweep";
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
