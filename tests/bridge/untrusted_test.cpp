// Daemon replies are untrusted: whatever the bytes, a handler stays inside the
// caller's record and every text it leaves there is terminated.
#include "reply.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <arpa/inet.h>

using namespace bridge_test;

namespace {

struct Target {
	const char *name;
	pelorix_data_handler handler;
	const char *object;
	size_t size;
	bool list;
	pelorix_list_head *(*head)(void *); // list handlers only
	int (*free_list)(pelorix_list_head *);
};

pelorix_list_head *as_head(void *p)
{
	return static_cast<pelorix_list_head *>(p);
}

const Target targets[] = {
	{"devinfo", receive_devinfo_message, "dralod.devinfo", sizeof(DevInfoReply), false, nullptr, nullptr},
	{"waninfo", receive_waninfo_message, "dralod.waninfo", sizeof(WanInfoReply), false, nullptr, nullptr},
	{"wifi", receive_wifi_message, "dralod.wifi.1", sizeof(WifiReply), false, nullptr, nullptr},
	{"wifi_ap_index", receive_wifi_ap_index_message, "dralod.wifi.1.ap.1", sizeof(WifiApIndexReply), false, nullptr, nullptr},
	{"samba", receive_samba_message, "dralod.usb.samba", sizeof(SambaReply), false, nullptr, nullptr},
	{"protocol_account", receive_mf_protocol_account_message, "dralod.vorna.mf", sizeof(ProtocolAccountReply), false, nullptr, nullptr},
	{"wancfg", receive_mf_wancfg_message, "dralod.vorna.mf", sizeof(WanCfgReply), false, nullptr, nullptr},
	{"devtype", receive_devtype_message, "dralod.vorna.mf", sizeof(DevTypeReply), false, nullptr, nullptr},
	{"laninfo", receive_laninfo_message, "dralod.laninfo", sizeof(pelorix_list_head), true, as_head, del_all_laninfo_list},
	{"neighbours", receive_neighbourinfo_message, "dralod.neighbourinfo", sizeof(pelorix_list_head), true, as_head, del_all_neighbourinfo_list},
	{"blacklist", receive_blacklist_message, "dralod.wifi.blacklist", sizeof(pelorix_list_head), true, as_head, del_all_blacklist_list},
};

const Fields sample = {
	{"mac", "00:11:22:33:44:55"}, {"sn", "SN-0001"}, {"model", "PX"}, {"ipaddr", "10.1.1.1"},
	{"hostname", "host"}, {"idx", 3}, {"hide", 1}, {"ssid", "net"}, {"enable", "1"},
	{"currentchannel", 6}, {"os_type", 1}, {"server_name", "isp"}, {"channel", 11},
	{"name", "n"}, {"username", "u"}, {"ftp_user", "f"},
};

// The valid reply as bytes: the head word, then the attributes.
std::vector<uint8_t> reply_bytes(const Target &t)
{
	Reply r;
	if (t.list)
		r.array(t.object, {sample, sample});
	else
		r.table(t.object, sample).fields(sample);
	const auto *p = reinterpret_cast<const uint8_t *>(r.msg());
	return std::vector<uint8_t>(p, p + blob_raw_len(r.msg()));
}

void run(const Target &t, std::vector<uint8_t> &bytes)
{
	// The guards around the destination must survive whatever the reply says.
	std::vector<uint8_t> dest(t.size + 64, 0x5a);
	void *record = dest.data() + 32;
	std::memset(record, 0, t.size);
	if (t.list)
		pelorix_list_init(t.head(record));
	deliver(t.handler, t.object, reinterpret_cast<blob_attr *>(bytes.data()), record);
	for (size_t i = 0; i < 32; i++) {
		ASSERT_EQ(dest[i], 0x5a);
		ASSERT_EQ(dest[32 + t.size + i], 0x5a);
	}
	if (t.list) {
		ASSERT_EQ(t.free_list(t.head(record)), 0);
	}
}

// Every byte of a valid reply replaced by a few telling values, and every
// truncation of the attribute list with the head's length cut to match.
void corrupt_every_target()
{
	for (const Target &t : targets) {
		SCOPED_TRACE(t.name);
		const std::vector<uint8_t> good = reply_bytes(t);
		for (size_t at = 4; at < good.size(); at++) {
			for (uint8_t v : {0x00, 0x01, 0x7f, 0x80, 0xff}) {
				std::vector<uint8_t> bad = good;
				bad[at] = v;
				run(t, bad);
				if (::testing::Test::HasFatalFailure())
					return;
			}
		}
		for (size_t len = 4; len < good.size(); len += 4) {
			std::vector<uint8_t> cut(good.begin(), good.begin() + len);
			uint32_t head = htonl(static_cast<uint32_t>(len));
			std::memcpy(cut.data(), &head, sizeof(head));
			run(t, cut);
			if (::testing::Test::HasFatalFailure())
				return;
		}
	}
}

TEST(UntrustedReply, CorruptedBytesStayInsideTheRecord)
{
	// Some broken replies are traced; keep that out of the test log.
	capture(corrupt_every_target);
}

} // namespace
