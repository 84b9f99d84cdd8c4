// Builders against the bytes the real builders wrote.
#include "c_builder.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

namespace {

using Builder = void (*)(blob_buf *b);

// Pairs a captured file with the calls that must reproduce it byte for byte. The lambdas in the
// table capture nothing, which is what lets them convert to the plain function pointer.
struct VectorCase {
	const char *file;
	Builder build;
};

// The table is opened without a name because it serves as an array element. Members are written in
// call order, so reordering these calls changes the bytes compared with the capture.
void add_lan_entry(blob_buf *b, const char *mac, uint32_t port)
{
	void *t = blobmsg_open_table(b, nullptr);
	blobmsg_add_string(b, "mac", mac);
	blobmsg_add_u32(b, "port", port);
	blobmsg_close_table(b, t);
}

// rssi is unsigned here, so callers pass negative levels converted: -70 travels as 0xffffffba.
void add_neighbour(blob_buf *b, const char *band, uint32_t rssi)
{
	void *t = blobmsg_open_table(b, nullptr);
	blobmsg_add_string(b, "band", band);
	blobmsg_add_string(b, "ssid", "Net-\xc3\xa9");
	blobmsg_add_string(b, "bssid", "00:11:22:33:44:55");
	blobmsg_add_string(b, "networktype", "infra");
	blobmsg_add_u32(b, "channel", 6);
	blobmsg_add_u32(b, "rssi", rssi);
	blobmsg_add_string(b, "standard", "bgn");
	blobmsg_close_table(b, t);
}

// with_x selects between two captures: table_two_strings is built without the third member,
// reply_devinfo with it.
void add_devinfo(blob_buf *b, bool with_x)
{
	void *t = blobmsg_open_table(b, "dralod.devinfo");
	blobmsg_add_string(b, "sn", "SN12345");
	blobmsg_add_string(b, "mac", "00:1a:2b:3c:4d:5e");
	if (with_x)
		blobmsg_add_u32(b, "x", 5);
	blobmsg_close_table(b, t);
}

// Each builder initialises the buffer itself, because some captures need blob_buf_init and others
// blobmsg_buf_init. A new capture needs an entry here, or the coverage loop of the test fails.
const VectorCase vector_cases[] = {
	{"blobmsg/init_id0.hex", [](blob_buf *b) { blob_buf_init(b, 0); }},
	{"blobmsg/init_table.hex", [](blob_buf *b) { blobmsg_buf_init(b); }},
	{"blobmsg/string_and_u32.hex", [](blob_buf *b) {
		blob_buf_init(b, 0);
		blobmsg_add_string(b, "dns1", "1.2.3.4");
		blobmsg_add_u32(b, "idx", 7);
	}},
	{"blobmsg/empty_string.hex", [](blob_buf *b) {
		blob_buf_init(b, 0);
		blobmsg_add_string(b, "ssid", "");
	}},
	{"blobmsg/unnamed_strings.hex", [](blob_buf *b) {
		blob_buf_init(b, 0);
		blobmsg_add_string(b, nullptr, "x");
		blobmsg_add_string(b, "", "yz");
	}},
	{"blobmsg/name_padding.hex", [](blob_buf *b) {
		blob_buf_init(b, 0);
		// Name lengths one to five cross the padding boundary. The name header is 2 length bytes,
		// the name and a NUL, rounded up to 4: "a" takes 4 bytes, "ab" needs 5 and takes 8, and
		// "abcde" fills 8 exactly.
		const char *names[] = {"a", "ab", "abc", "abcd", "abcde"};
		for (uint32_t i = 0; i < 5; i++)
			blobmsg_add_u32(b, names[i], i + 1);
	}},
	{"blobmsg/u32_negative.hex", [](blob_buf *b) {
		blob_buf_init(b, 0);
		blobmsg_add_u32(b, "rssi", uint32_t(-70));
		blobmsg_add_u32(b, "max", 0xffffffff);
	}},
	{"blobmsg/table_two_strings.hex", [](blob_buf *b) {
		blob_buf_init(b, 0);
		add_devinfo(b, false);
	}},
	{"blobmsg/array_of_tables.hex", [](blob_buf *b) {
		blob_buf_init(b, 0);
		void *a = blobmsg_open_array(b, "dralod.laninfo");
		add_lan_entry(b, "aa:bb:cc:dd:ee:01", 1);
		add_lan_entry(b, "aa:bb:cc:dd:ee:02", 2);
		blobmsg_close_array(b, a);
	}},
	{"blobmsg/array_scalars.hex", [](blob_buf *b) {
		blob_buf_init(b, 0);
		// The returned cookie identifies the open array and has to be passed to the matching
		// close, which settles the container's length.
		void *a = blobmsg_open_array(b, "v");
		blobmsg_add_u32(b, nullptr, 10);
		blobmsg_add_string(b, nullptr, "s");
		blobmsg_add_u8(b, "named", 1);
		blobmsg_close_array(b, a);
	}},
	{"blobmsg/u8_bool.hex", [](blob_buf *b) {
		blob_buf_init(b, 0);
		blobmsg_add_u8(b, "on", 1);
		blobmsg_add_u8(b, "off", 0);
		blobmsg_add_u8(b, "byte", 0xab);
	}},
	{"blobmsg/u16.hex", [](blob_buf *b) {
		blob_buf_init(b, 0);
		blobmsg_add_u16(b, "port", 8080);
		blobmsg_add_u16(b, "neg", uint16_t(-2));
	}},
	{"blobmsg/u64.hex", [](blob_buf *b) {
		blob_buf_init(b, 0);
		// All eight bytes differ, so any mistake in byte order shows in the comparison.
		blobmsg_add_u64(b, "bytes", 0x0102030405060708ull);
		blobmsg_add_u64(b, "neg", uint64_t(-1));
	}},
	{"blobmsg/double.hex", [](blob_buf *b) {
		blob_buf_init(b, 0);
		// 3.5 has an exact binary form with mostly zero bytes; -0.1 has none and fills the whole
		// mantissa, so both kinds of bit pattern are compared.
		blobmsg_add_double(b, "ratio", 3.5);
		blobmsg_add_double(b, "tenth", -0.1);
	}},
	{"blobmsg/unspec_null.hex", [](blob_buf *b) {
		blob_buf_init(b, 0);
		blobmsg_add_field(b, BLOBMSG_TYPE_UNSPEC, "nothing", nullptr, 0);
	}},
	{"blobmsg/empty_containers.hex", [](blob_buf *b) {
		blob_buf_init(b, 0);
		// Opening and closing at once leaves a container with a header and a name but no members.
		blobmsg_close_table(b, blobmsg_open_table(b, "t"));
		blobmsg_close_array(b, blobmsg_open_array(b, "a"));
	}},
	{"blobmsg/nested_tables.hex", [](blob_buf *b) {
		blob_buf_init(b, 0);
		void *outer = blobmsg_open_table(b, "outer");
		blobmsg_add_u32(b, "n", 1);
		// Containers close in reverse order of opening. "after" is added once inner is closed, so
		// it must land in outer.
		void *inner = blobmsg_open_table(b, "inner");
		blobmsg_add_string(b, "k", "v");
		blobmsg_close_table(b, inner);
		blobmsg_add_u32(b, "after", 2);
		blobmsg_close_table(b, outer);
	}},
	{"blobmsg/utf8_string.hex", [](blob_buf *b) {
		blob_buf_init(b, 0);
		blobmsg_add_string(b, "ssid", "Net-\xc3\xa9");
	}},
	{"blobmsg/reply_devinfo.hex", [](blob_buf *b) {
		blob_buf_init(b, 0);
		add_devinfo(b, true);
	}},
	{"blobmsg/reply_neighbourinfo.hex", [](blob_buf *b) {
		blob_buf_init(b, 0);
		void *a = blobmsg_open_array(b, "dralod.neighbourinfo");
		add_neighbour(b, "2.4G", uint32_t(-70));
		add_neighbour(b, "2.4G", uint32_t(-40));
		add_neighbour(b, "5G", uint32_t(-55));
		blobmsg_close_array(b, a);
	}},
	{"blobmsg/long_string.hex", [](blob_buf *b) {
		blob_buf_init(b, 0);
		// The temporary string lives until the end of the full expression, so the pointer stays
		// valid during the call.
		blobmsg_add_string(b, "long", std::string(300, 'A').c_str());
	}},
	{"blobmsg/plain_blob_attrs.hex", [](blob_buf *b) {
		blob_buf_init(b, 0);
		blob_put_int32(b, 3, 0x12345678);
		blob_put_string(b, 2, "dralod.devinfo");
		blob_put_int8(b, 10, 1);
		// The nest is a plain attribute while its content is a blobmsg member. This is the DATA
		// payload that CapturedMessageAttributes in blob_test.cpp parses again.
		void *nest = blob_nest_start(b, 7);
		blobmsg_add_u32(b, "idx", 7);
		blob_nest_end(b, nest);
	}},
};

TEST(BlobBuild, ReproducesEveryCapturedVector)
{
	// Records the files that have a case. The second loop compares them with the directory, so a
	// capture added without a builder fails instead of going unnoticed.
	std::set<std::string> covered;
	for (const VectorCase &c : vector_cases) {
		SCOPED_TRACE(c.file);
		OwnedBuf buf;
		c.build(&buf.b);
		// Comparing hex text instead of raw bytes makes a failure readable as groups of bytes.
		EXPECT_EQ(to_hex(message_bytes(buf.b)), to_hex(read_hex_vector(c.file)));
		covered.insert(c.file);
	}
	for (const std::string &file : list_vectors("blobmsg", ".hex"))
		EXPECT_TRUE(covered.count(file)) << file << " has no builder case";
}

TEST(BlobBuild, ReinitOverUsedMemoryStartsClean)
{
	// Re-init leaves old bytes behind; nothing of them may leak into a
	// new message, not even into padding or a NULL-data payload.
	OwnedBuf buf;
	blob_buf_init(&buf.b, 0);
	// Fills the memory with 0xff, so any byte the later messages fail to write stands out.
	blobmsg_add_string(&buf.b, "long", std::string(200, '\xff').c_str());
	blob_buf_init(&buf.b, 0);
	blobmsg_add_string(&buf.b, "dns1", "1.2.3.4");
	blobmsg_add_u32(&buf.b, "idx", 7);
	EXPECT_EQ(to_hex(message_bytes(buf.b)), to_hex(read_hex_vector("blobmsg/string_and_u32.hex")));

	blob_buf_init(&buf.b, 0);
	// Null data with a length of 5 must give zeros. The attribute's length is 4 + 5 = 9, padded to
	// 12, and the 4-byte head brings the message to 16.
	blob_put(&buf.b, 1, nullptr, 5);
	EXPECT_EQ(to_hex(message_bytes(buf.b)), "00 00 00 10 01 00 00 09 00 00 00 00 00 00 00 00");
}

TEST(BlobBuild, CHeadersBuildTheSameBytes)
{
	OwnedBuf buf;
	ASSERT_EQ(c_build_devinfo_reply(&buf.b), 0);
	EXPECT_EQ(to_hex(message_bytes(buf.b)), to_hex(read_hex_vector("blobmsg/reply_devinfo.hex")));
	// The first member of the message is the devinfo table itself. Its two strings are skipped by
	// type, so the sum is just the 5 of "x".
	EXPECT_EQ(c_sum_u32_members(static_cast<blob_attr *>(blob_data(buf.b.head))), 5);
}

TEST(BlobBuild, GrowsInSteps)
{
	OwnedBuf buf;
	ASSERT_EQ(blob_buf_init(&buf.b, 0), 0);
	EXPECT_EQ(buf.b.buflen, 256);
	// The member takes 4 + 8 + 301 bytes, padded to 316, and with the head the message needs 320.
	// That exceeds 256, so the buffer grows to 512.
	ASSERT_EQ(blobmsg_add_string(&buf.b, "long", std::string(300, 'A').c_str()), 0);
	EXPECT_EQ(buf.b.buflen, 512);

	// Re-init keeps the memory.
	ASSERT_EQ(blob_buf_init(&buf.b, 2), 0);
	EXPECT_EQ(buf.b.buflen, 512);
	// Although the allocation stays at 512, the message is again only a head, now with id 2 and
	// length 4.
	EXPECT_EQ(to_hex(message_bytes(buf.b)), "02 00 00 04");

	// Freeing resets the fields as well as the memory, so no stale pointer, size or grow callback
	// remains.
	blob_buf_free(&buf.b);
	EXPECT_EQ(buf.b.buf, nullptr);
	EXPECT_EQ(buf.b.head, nullptr);
	EXPECT_EQ(buf.b.buflen, 0);
	EXPECT_EQ(buf.b.grow, nullptr);
}

// Always moves the memory, so stale pointers into the buffer show.
bool grow_moving(blob_buf *buf, int minlen)
{
	// Adds no more than was asked for, so there is little slack and the buffer moves often.
	// buf->head still points into the old block on return; the caller has to set it anew.
	int len = buf->buflen + minlen;
	// Zeroed memory keeps the new tail clean. If the allocation fails, the old block is untouched
	// and the buffer remains usable.
	void *mem = calloc(1, size_t(len));
	if (!mem)
		return false;
	// On the first growth there is no old block, and memcpy must not be given a null pointer.
	if (buf->buf)
		memcpy(mem, buf->buf, size_t(buf->buflen));
	free(buf->buf);
	buf->buf = mem;
	buf->buflen = len;
	return true;
}

TEST(BlobBuild, NestingSurvivesReallocation)
{
	OwnedBuf buf;
	// Installed before the init, so the very first allocation already goes through it.
	buf.b.grow = grow_moving;
	blob_buf_init(&buf.b, 0);
	// Both cookies are held while a hundred additions move the memory, so closing with them works
	// only if they do not depend on the old address.
	void *outer = blobmsg_open_table(&buf.b, "outer");
	void *list = blobmsg_open_array(&buf.b, "list");
	const std::string value(40, 'v');
	for (int i = 0; i < 100; i++)
		ASSERT_EQ(blobmsg_add_string(&buf.b, nullptr, value.c_str()), 0);
	blobmsg_close_array(&buf.b, list);
	blobmsg_add_u32(&buf.b, "after", 1);
	blobmsg_close_table(&buf.b, outer);

	// Element: 4 header + 4 name header + 41 value, padded to 52.
	blob_attr *head = buf.b.head;
	// The attribute pointers are taken only after the last addition, when the buffer no longer
	// moves.
	auto *outer_attr = static_cast<blob_attr *>(blob_data(head));
	EXPECT_EQ(blob_raw_len(head), 4 + blob_pad_len(outer_attr));
	// In order: header, name header of "outer", the list with its own header and name, and 16 for
	// "after" (4 + 8 + 4). The total is 5240.
	EXPECT_EQ(blob_raw_len(outer_attr), 4u + 8 + (4 + 8 + 100 * 52) + 16);
	// The members are counted at one level only: the list and "after" make 2, whatever the list
	// holds.
	EXPECT_EQ(blobmsg_check_array(outer_attr, BLOBMSG_TYPE_UNSPEC), 2);
	auto *list_attr = static_cast<blob_attr *>(blobmsg_data(outer_attr));
	EXPECT_STREQ(blobmsg_name(list_attr), "list");
	EXPECT_EQ(blobmsg_check_array(list_attr, BLOBMSG_TYPE_STRING), 100);
}

// Refuses every growth, so additions beyond the first allocation fail.
bool refuse_growth(blob_buf *, int)
{
	return false;
}

TEST(BlobBuild, FailedAdditionsLeaveTheMessageIntact)
{
	OwnedBuf buf;
	blob_buf_init(&buf.b, 0);
	blobmsg_add_string(&buf.b, "dns1", "1.2.3.4");
	// Replaced only after the first string, so the initial 256 bytes exist and smaller additions
	// still fit.
	buf.b.grow = refuse_growth;
	const Bytes before = message_bytes(buf.b);
	const std::string big(300, 'A');

	EXPECT_EQ(blobmsg_add_string(&buf.b, "long", big.c_str()), -1);
	EXPECT_EQ(blob_put(&buf.b, 1, big.data(), unsigned(big.size())), nullptr);
	// An attribute's length field has 24 bits, so 0x1000000 bytes cannot be expressed at all. The
	// name in the next call fails in the same way against its 16-bit length field.
	EXPECT_EQ(blobmsg_add_field(&buf.b, BLOBMSG_TYPE_UNSPEC, "x", nullptr, 0x1000000), -1);
	EXPECT_EQ(blobmsg_add_string(&buf.b, std::string(0x10000, 'n').c_str(), "v"), -1);
	EXPECT_FALSE(blob_buf_grow(&buf.b, 0x1000000));

	// A container that cannot be opened yields NULL; closing it is
	// harmless and later members land in the parent.
	blobmsg_add_string(&buf.b, "fill", std::string(190, 'f').c_str());
	// The message is now 4 + 20 + 204 = 228 bytes long, which leaves 28 of the 256. A table with a
	// 60-character name needs 4 + 64 and cannot be opened.
	const Bytes filled = message_bytes(buf.b);
	void *t = blobmsg_open_table(&buf.b, std::string(60, 't').c_str());
	EXPECT_EQ(t, nullptr);
	blobmsg_close_table(&buf.b, t);
	EXPECT_EQ(message_bytes(buf.b), filled);

	// The first 4 bytes are the head, whose length has grown with "fill". The bytes of "dns1"
	// after it must be unchanged.
	EXPECT_TRUE(std::equal(before.begin() + 4, before.end(), filled.begin() + 4));
}

} // namespace
