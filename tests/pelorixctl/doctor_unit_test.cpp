// The doctor's reading of a reply against the library's own reply tables,
// on replies built by hand: each way a firmware's daemon may differ.
#include "doctor.h"

#include "bridge/replies.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string_view>

namespace {

using Mismatches = std::vector<std::string>;

// Finds a table by its record name. An unknown name throws, so a misspelt one fails the test
// instead of yielding a reference to nothing.
const ReplyShape &shape(std::string_view record)
{
	for (const ReplyShape &s : reply_shapes)
		if (record == s.record)
			return s;
	throw std::runtime_error("no reply shape " + std::string(record));
}

// Owns one hand-built reply. b starts zeroed because blob_buf_init keeps whatever buffer and grow
// callback it finds there; b.head points into that buffer and is valid only while the Built lives.
struct Built {
	blob_buf b{};
	explicit Built(const std::function<void(blob_buf *)> &fill)
	{
		blob_buf_init(&b, 0);
		fill(&b);
	}
	~Built() { blob_buf_free(&b); }
};

void led_fields(blob_buf *b) { blobmsg_add_string(b, "status", "on"); }

void samba_fields(blob_buf *b)
{
	blobmsg_add_u32(b, "enable", 1);
	blobmsg_add_u32(b, "anonymous", 0);
	blobmsg_add_string(b, "path", "/mnt");
	blobmsg_add_string(b, "username", "u");
	blobmsg_add_string(b, "password", "p");
}

TEST(DoctorReply, EnvelopesAndFieldsAsTheLibraryReadsThem)
{
	const struct {
		const char *what;
		std::function<void(blob_buf *)> fill;
		Mismatches named;
	} cases[] = {
		{"as expected",
		 [](blob_buf *b) {
			 void *t = blobmsg_open_table(b, "dralod.usb.samba");
			 samba_fields(b);
			 blobmsg_close_table(b, t);
		 },
		 {}},
		{"a table under another name",
		 [](blob_buf *b) {
			 void *t = blobmsg_open_table(b, "samba");
			 // The table holds a complete record, so the wrong name alone causes the finding,
			 // which also gives the name that was found.
			 samba_fields(b);
			 blobmsg_close_table(b, t);
		 },
		 {"no table 'dralod.usb.samba'; a table 'samba' instead"}},
		{"no table at all",
		 [](blob_buf *b) { samba_fields(b); },
		 {"no table 'dralod.usb.samba': its fields are at the top level"}},
		{"an array where a table belongs",
		 [](blob_buf *b) {
			 // Left empty, yet the wrong envelope type is the sole finding expected, with no
			 // missing fields listed beside it.
			 void *a = blobmsg_open_array(b, "dralod.usb.samba");
			 blobmsg_close_array(b, a);
		 },
		 {"'dralod.usb.samba' is ARRAY, the library reads a table"}},
		{"the record one table too deep",
		 [](blob_buf *b) {
			 void *t = blobmsg_open_table(b, "dralod.usb.samba");
			 void *inner = blobmsg_open_table(b, "share");
			 // All five fields sit in the inner table, so they fold into one finding under *. In
			 // the next case only path does, and it is named by itself.
			 samba_fields(b);
			 blobmsg_close_table(b, inner);
			 blobmsg_close_table(b, t);
		 },
		 {"dralod.usb.samba.*: inside table 'share', one level too deep"}},
		{"one field one table too deep, another of the wrong type",
		 [](blob_buf *b) {
			 void *t = blobmsg_open_table(b, "dralod.usb.samba");
			 blobmsg_add_string(b, "enable", "1");
			 blobmsg_add_u32(b, "anonymous", 0);
			 void *inner = blobmsg_open_table(b, "share");
			 blobmsg_add_string(b, "path", "/mnt");
			 blobmsg_close_table(b, inner);
			 blobmsg_add_string(b, "username", "u");
			 blobmsg_add_string(b, "password", "p");
			 blobmsg_close_table(b, t);
		 },
		 {"dralod.usb.samba.enable: STRING, the library reads INT32",
		  "dralod.usb.samba.path: inside table 'share', one level too deep"}},
	};
	for (const auto &c : cases) {
		Built reply(c.fill);
		EXPECT_EQ(ctl::reply_mismatches(shape("SambaReply"), "dralod.usb.samba", reply.b.head), c.named) << c.what;
	}
}

TEST(DoctorReply, ListEntriesAreToldOncePerProblem)
{
	Built reply([](blob_buf *b) {
		void *a = blobmsg_open_array(b, "dralod.wifi.blacklist");
		// Two tables and the stray string below make three entries, and both counts are out of
		// that total: mac is missing only from the table with idx 2.
		for (int idx : {1, 2}) {
			// Array elements carry no name in blobmsg, hence the null name.
			void *t = blobmsg_open_table(b, nullptr);
			blobmsg_add_u32(b, "idx", uint32_t(idx));
			blobmsg_add_string(b, "name", "x");
			if (idx == 1)
				blobmsg_add_string(b, "mac", "7A0B33C1D2E4");
			blobmsg_close_table(b, t);
		}
		blobmsg_add_string(b, nullptr, "stray");
		blobmsg_close_array(b, a);
	});
	EXPECT_EQ(ctl::reply_mismatches(shape("BlacklistEntry"), "dralod.wifi.blacklist", reply.b.head),
		  (Mismatches{"dralod.wifi.blacklist[*].mac: missing (1 of 3 entries)",
			      "dralod.wifi.blacklist[*]: STRING among the tables (1 of 3 entries)"}));
}

// Rows the library parses but never copies (the WAN settings' DNS servers,
// the device type's MAC) may be missing or differ.
TEST(DoctorReply, RowsTheLibraryNeverReadsAreNotRequired)
{
	// Five fields are present with the right types and dns1 has a wrong one, yet no mismatch may
	// be reported.
	Built wancfg([](blob_buf *b) {
		void *t = blobmsg_open_table(b, "dralod.vorna.mf");
		blobmsg_add_string(b, "server_name", "isp");
		blobmsg_add_string(b, "ac_name", "ac");
		blobmsg_add_u32(b, "nat", 1);
		blobmsg_add_u32(b, "mtu", 1492);
		blobmsg_add_u32(b, "connect_type", 1);
		blobmsg_add_u32(b, "dns1", 0); // read by nothing, of another type
		blobmsg_close_table(b, t);
	});
	EXPECT_EQ(ctl::reply_mismatches(shape("WanCfgReply"), "dralod.vorna.mf", wancfg.b.head), Mismatches{});
	// These fields stand at the top level with no table round them, so findings carry the bare
	// field name. The missing mac goes unreported, while the mistyped os_type and the absent
	// devtype are both named.
	Built devtype([](blob_buf *b) {
		blobmsg_add_u32(b, "protocol", 1);
		blobmsg_add_string(b, "os_type", "2");
	});
	EXPECT_EQ(ctl::reply_mismatches(shape("DevTypeReply"), "dralod.vorna.mf", devtype.b.head),
		  (Mismatches{"os_type: STRING, the library reads INT32", "devtype: missing"}));
}

TEST(DoctorReply, TopLevelRepliesAndEmptyOnes)
{
	Built top([](blob_buf *b) {
		blobmsg_add_u32(b, "protocol", 1);
		blobmsg_add_u32(b, "os_type", 2);
		blobmsg_add_u32(b, "devtype", 7);
		blobmsg_add_string(b, "mac", "5E11A03B7C01");
	});
	EXPECT_EQ(ctl::reply_mismatches(shape("DevTypeReply"), "dralod.vorna.mf", top.b.head), Mismatches{});
	// A null reply is accepted and reported like one that lacks the table.
	EXPECT_EQ(ctl::reply_mismatches(shape("LedStatusReply"), "dralod.ledswitch", nullptr),
		  Mismatches{"no table 'dralod.ledswitch'"});
	// The same shape with its table and status present, which shows that the finding above comes
	// from the missing table alone.
	Built led([](blob_buf *b) {
		void *t = blobmsg_open_table(b, "dralod.ledswitch");
		led_fields(b);
		blobmsg_close_table(b, t);
	});
	EXPECT_EQ(ctl::reply_mismatches(shape("LedStatusReply"), "dralod.ledswitch", led.b.head), Mismatches{});
}

} // namespace
