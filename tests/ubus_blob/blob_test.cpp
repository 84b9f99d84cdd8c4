// Plain blob attributes: the ubus message layer's parser and helpers.
#include "support.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The message-layer rules: plain blob types per id.
enum { ID_STATUS = 1, ID_OBJPATH = 2, ID_OBJID = 3, ID_DATA = 7, ID_NO_REPLY = 10, ID_MAX = 11 };

// Static storage starts zeroed, so an id that set_message_rules leaves out has no type, length
// limit or callback to fail.
blob_attr_info message_rules[ID_MAX] = {};

// Every call writes the same values, so each test can call it first and pass whether it runs alone
// or after others.
void set_message_rules()
{
	message_rules[ID_STATUS].type = BLOB_ATTR_INT32;
	message_rules[ID_OBJPATH].type = BLOB_ATTR_STRING;
	message_rules[ID_OBJID].type = BLOB_ATTR_INT32;
	message_rules[ID_DATA].type = BLOB_ATTR_NESTED;
	message_rules[ID_NO_REPLY].type = BLOB_ATTR_INT8;
}

TEST(BlobParse, CapturedMessageAttributes)
{
	set_message_rules();
	// These are the bytes the last entry of vector_cases in build_test.cpp rebuilds: ids 3, 2, 10
	// and 7, in that order. The parser stores by id, so the order in the message does not matter
	// to the lookups below.
	Bytes msg = read_hex_vector("blobmsg/plain_blob_attrs.hex");
	auto *head = reinterpret_cast<blob_attr *>(msg.data());
	blob_attr *tb[ID_MAX];
	EXPECT_EQ(blob_parse(head, tb, message_rules, ID_MAX), 4);
	ASSERT_NE(tb[ID_OBJID], nullptr);
	// The same four payload bytes are read through the unsigned and the signed getter. The value
	// is below 0x80000000, so both must give the same number.
	EXPECT_EQ(blob_get_u32(tb[ID_OBJID]), 0x12345678u);
	EXPECT_EQ(blob_get_int32(tb[ID_OBJID]), 0x12345678);
	ASSERT_NE(tb[ID_OBJPATH], nullptr);
	EXPECT_STREQ(blob_get_string(tb[ID_OBJPATH]), "dralod.devinfo");
	ASSERT_NE(tb[ID_NO_REPLY], nullptr);
	EXPECT_EQ(blob_get_u8(tb[ID_NO_REPLY]), 1);
	ASSERT_NE(tb[ID_DATA], nullptr);
	// STATUS is not in the message, and tb was never initialised here, so a null slot shows that
	// blob_parse clears the table itself.
	EXPECT_EQ(tb[ID_STATUS], nullptr);

	// The DATA payload is the blobmsg list.
	blobmsg_policy idx = {"idx", BLOBMSG_TYPE_INT32};
	blob_attr *v;
	// blobmsg_parse takes the bare list of members, so it gets the payload and payload length of
	// DATA, without the 4-byte header.
	ASSERT_EQ(blobmsg_parse(&idx, 1, &v, blob_data(tb[ID_DATA]), unsigned(blob_len(tb[ID_DATA]))), 0);
	ASSERT_NE(v, nullptr);
	EXPECT_EQ(blobmsg_get_u32(v), 7u);

	// The untrusted variant also gets the size of the buffer. When that size covers the length in
	// the head, it must find the same four attributes.
	EXPECT_EQ(blob_parse_untrusted(head, msg.size(), tb, message_rules, ID_MAX), 4);
}

// A validate callback returns true to keep the attribute: 4 passes and 7 is dropped.
bool reject_odd(const blob_attr_info *, blob_attr *attr)
{
	return blob_get_u32(attr) % 2 == 0;
}

TEST(BlobParse, RulesAndDuplicates)
{
	set_message_rules();
	OwnedBuf buf;
	blob_buf_init(&buf.b, 0);
	blob_put_u32(&buf.b, ID_STATUS, 1);
	blob_put_u32(&buf.b, ID_STATUS, 2);        // last wins
	blob_put_u16(&buf.b, ID_OBJID, 9);         // INT32 of 2 bytes: absent
	blob_put(&buf.b, ID_OBJPATH, "abc", 3);    // no NUL: absent
	blob_put_u32(&buf.b, ID_MAX, 5);           // id beyond max: ignored
	blob_put_u64(&buf.b, ID_NO_REPLY, 1);      // INT8 of 8 bytes: absent
	blob_put_string(&buf.b, ID_DATA, "x");     // NESTED takes anything
	blob_attr *tb[ID_MAX];
	EXPECT_EQ(blob_parse(buf.b.head, tb, message_rules, ID_MAX), 2);
	ASSERT_NE(tb[ID_STATUS], nullptr);
	EXPECT_EQ(blob_get_u32(tb[ID_STATUS]), 2u);
	EXPECT_EQ(tb[ID_OBJID], nullptr);
	EXPECT_EQ(tb[ID_OBJPATH], nullptr);
	EXPECT_EQ(tb[ID_NO_REPLY], nullptr);
	EXPECT_NE(tb[ID_DATA], nullptr);

	// Without rules every id below max is taken as it is.
	EXPECT_EQ(blob_parse(buf.b.head, tb, nullptr, ID_MAX), 5);
	EXPECT_NE(tb[ID_OBJPATH], nullptr);

	// Length limits and the validate callback.
	blob_attr_info limited[2] = {};
	limited[1].minlen = 8;
	limited[1].maxlen = 8;
	limited[1].validate = reject_odd;
	OwnedBuf other;
	blob_buf_init(&other.b, 0);
	blob_put_u32(&other.b, 1, 4);
	blob_put_u16(&other.b, 1, 6);
	blob_put_u32(&other.b, 1, 7);
	EXPECT_EQ(blob_parse(other.b.head, tb, limited, 2), 1);
	ASSERT_NE(tb[1], nullptr);
	EXPECT_EQ(blob_get_u32(tb[1]), 4u);
}

// minlen and maxlen bound the whole attribute, its 4-byte header included,
// as libubox's own parser does: a 4-byte payload is 8 bytes long.
TEST(BlobParse, LengthLimitsCountTheHeader)
{
	OwnedBuf buf;
	blob_buf_init(&buf.b, 0);
	blob_put(&buf.b, 1, "abcd", 4);
	const struct {
		unsigned int minlen, maxlen;
		bool taken;
	} cases[] = {
		{8, 8, true},
		{4, 4, false},
		{9, 0, false},
		{0, 7, false},
		{0, 8, true},
		{5, 0, true},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << "minlen " << c.minlen << " maxlen " << c.maxlen);
		blob_attr_info rules[2] = {};
		rules[1].minlen = c.minlen;
		rules[1].maxlen = c.maxlen;
		blob_attr *tb[2];
		EXPECT_EQ(blob_parse(buf.b.head, tb, rules, 2), c.taken ? 1 : 0);
		EXPECT_EQ(blob_parse_untrusted(buf.b.head, blob_pad_len(buf.b.head), tb, rules, 2),
			  c.taken ? 1 : 0);
	}
}

TEST(BlobParse, UntrustedHeadIsBounded)
{
	Bytes msg = read_hex_vector("blobmsg/plain_blob_attrs.hex");
	auto *head = reinterpret_cast<blob_attr *>(msg.data());
	blob_attr *tb[ID_MAX];
	const struct {
		const char *what;
		size_t len;
	} cases[] = {
		{"shorter than the head says", msg.size() - 1},
		{"shorter than a header", 3},
		{"nothing", 0},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		// A non-null value is planted first, so the null check after the call proves that the
		// table is cleared even when the input is refused at once.
		tb[ID_OBJID] = head;
		EXPECT_EQ(blob_parse_untrusted(head, c.len, tb, nullptr, ID_MAX), 0);
		EXPECT_EQ(tb[ID_OBJID], nullptr);
	}

	// A head whose length field is below its own header.
	Bytes bad = from_hex("00 00 00 02 03 00 00 08 00 00 00 01");
	// The head claims 2 bytes, less than its own 4. A complete child with id 3 follows, so a
	// parser that ignored the bad length would find it and not return 0.
	EXPECT_EQ(blob_parse_untrusted(reinterpret_cast<blob_attr *>(bad.data()), bad.size(), tb,
				       nullptr, ID_MAX), 0);
}

TEST(BlobParse, ShortChildIsSkippedNotRead)
{
	// A child whose length field is 1..3 pads to 4 and is walked over; a
	// STRING rule must not look at the byte before its payload.
	set_message_rules();
	// The lengths add up to the head's 16: 4 for the head, 4 for the short child after padding and
	// 8 for the child with id 3. The second child is found only if the walk advances by the padded
	// length.
	Bytes msg = from_hex("00 00 00 10 02 00 00 01 03 00 00 08 00 00 00 05");
	std::vector<uint8_t> exact(msg.begin(), msg.end());
	blob_attr *tb[ID_MAX];
	EXPECT_EQ(blob_parse_untrusted(reinterpret_cast<blob_attr *>(exact.data()), exact.size(), tb,
				       message_rules, ID_MAX), 1);
	EXPECT_EQ(tb[ID_OBJPATH], nullptr);
	ASSERT_NE(tb[ID_OBJID], nullptr);
	EXPECT_EQ(blob_get_u32(tb[ID_OBJID]), 5u);
}

TEST(BlobParse, CheckTypeTable)
{
	// The length handed to the check is len, not the size of the literal. Integers need their
	// exact size, while DOUBLE accepts 9 bytes and refuses 7. A STRING must end in NUL within len:
	// "a" with 2 includes the literal's own NUL, "ab" with 2 does not.
	const struct {
		int type;
		const char *payload;
		unsigned len;
		bool ok;
	} cases[] = {
		{BLOB_ATTR_INT8, "\x01", 1, true},   {BLOB_ATTR_INT8, "\x01\x02", 2, false},
		{BLOB_ATTR_INT16, "\x01\x02", 2, true}, {BLOB_ATTR_INT16, "\x01", 1, false},
		{BLOB_ATTR_INT32, "1234", 4, true},  {BLOB_ATTR_INT32, "12345", 5, false},
		{BLOB_ATTR_INT64, "12345678", 8, true}, {BLOB_ATTR_INT64, "1234", 4, false},
		{BLOB_ATTR_DOUBLE, "123456789", 9, true}, {BLOB_ATTR_DOUBLE, "1234567", 7, false},
		{BLOB_ATTR_STRING, "a", 2, true},    {BLOB_ATTR_STRING, "ab", 2, false},
		{BLOB_ATTR_STRING, "", 0, false},    {BLOB_ATTR_BINARY, "", 0, true},
		{BLOB_ATTR_NESTED, "xyz", 3, true},  {BLOB_ATTR_UNSPEC, "", 0, true},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE("type " + std::to_string(c.type) + " len " + std::to_string(c.len));
		EXPECT_EQ(blob_check_type(c.payload, c.len, c.type), c.ok);
	}
}

TEST(BlobHelpers, EqualMemdupAndRaw)
{
	OwnedBuf buf;
	blob_buf_init(&buf.b, 0);
	// The second value has the same length as the first and differs in its last byte; the third is
	// shorter. Equality therefore has to look at both content and length.
	blobmsg_add_string(&buf.b, "a", "xyz");
	blobmsg_add_string(&buf.b, "a", "xyw");
	blobmsg_add_string(&buf.b, "a", "xy");
	// These pointers lead into the buffer's memory and would dangle if it moved, so nothing is
	// added to buf after this point.
	auto *first = static_cast<blob_attr *>(blob_data(buf.b.head));
	blob_attr *second = blob_next(first);
	blob_attr *third = blob_next(second);

	EXPECT_TRUE(blob_attr_equal(first, first));
	EXPECT_FALSE(blob_attr_equal(first, second));
	EXPECT_FALSE(blob_attr_equal(first, third));
	EXPECT_FALSE(blob_attr_equal(first, nullptr));
	EXPECT_TRUE(blob_attr_equal(nullptr, nullptr));

	// The duplicate is a separate heap block that the caller releases with free.
	blob_attr *copy = blob_memdup(first);
	ASSERT_NE(copy, nullptr);
	EXPECT_NE(copy, first);
	EXPECT_TRUE(blob_attr_equal(copy, first));
	free(copy);

	// Raw append of whole attributes reproduces the message.
	OwnedBuf again;
	blob_buf_init(&again.b, 0);
	// One call copies two attributes: "xyz" and "xyw" each take 4 + 4 + 4 = 12 bytes, so twice the
	// first one's padded length covers both. The third is passed with its unpadded length of 11,
	// and the message must still come out the same.
	EXPECT_NE(blob_put_raw(&again.b, first, unsigned(blob_pad_len(first) * 2)), nullptr);
	EXPECT_NE(blob_put_raw(&again.b, third, unsigned(blob_raw_len(third))), nullptr);
	EXPECT_EQ(message_bytes(again.b), message_bytes(buf.b));
	// Three bytes cannot hold an attribute header, so the append is refused, as it is for a null
	// source.
	EXPECT_EQ(blob_put_raw(&again.b, first, 3), nullptr);
	EXPECT_EQ(blob_put_raw(&again.b, nullptr, 8), nullptr);
}

TEST(BlobHelpers, RawLengthKeepsIdAndFlag)
{
	Bytes attr = from_hex("83 00 00 0a 00 00 00 00 00 00 00 00");
	auto *a = reinterpret_cast<blob_attr *>(attr.data());
	// Only the length part of the header may change; the id and the flag in the first byte stay.
	blob_set_raw_len(a, 12);
	EXPECT_EQ(to_hex(attr), "83 00 00 0c 00 00 00 00 00 00 00 00");
	// With a length of 10, bytes 10 and 11 are padding. They are dirtied first so that the zeros
	// afterwards can only come from blob_fill_pad.
	attr[10] = attr[11] = 0xee;
	blob_set_raw_len(a, 10);
	blob_fill_pad(a);
	EXPECT_EQ(to_hex(attr), "83 00 00 0a 00 00 00 00 00 00 00 00");
	// A raw length of 10 rounds up to 12, and without the 4-byte header 6 payload bytes remain.
	EXPECT_EQ(blob_pad_len(a), 12u);
	EXPECT_EQ(blob_len(a), 6u);
}

} // namespace
