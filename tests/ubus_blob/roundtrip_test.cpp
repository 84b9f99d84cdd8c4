// Every type written by its builder and read back through a policy.
#include "support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// One row of the table below. add writes a single attribute under the given name and expect checks
// it once a policy has found it again; type is both what the policy asks for and what the stored
// attribute must report. The lambdas become plain function pointers, so they can't capture.
struct TypeCase {
	const char *what;
	enum blobmsg_type type;
	void (*add)(blob_buf *b, const char *name);
	void (*expect)(blob_attr *attr);
};

// Longer than 65535, so a length cut to 16 bits would come back as 70000 - 65536 = 4464
// characters. It sits at namespace scope because the lambdas below can't capture a local.
const std::string long_text(70000, 'L');

// The values sit where a conversion error shows. 0x8000000000000001 has its top and bottom bits
// set, so a lost half or a wrong byte order changes it. -0.0 compares equal to 0.0 and NaN is
// unequal even to itself, hence signbit and isnan in place of EXPECT_EQ. An empty string still has
// a data length of 1, its terminator.
const TypeCase type_cases[] = {
	{"u8 zero", BLOBMSG_TYPE_INT8,
	 [](blob_buf *b, const char *n) { blobmsg_add_u8(b, n, 0); },
	 [](blob_attr *a) { EXPECT_EQ(blobmsg_get_u8(a), 0); EXPECT_FALSE(blobmsg_get_bool(a)); }},
	{"u8 max", BLOBMSG_TYPE_INT8,
	 [](blob_buf *b, const char *n) { blobmsg_add_u8(b, n, 0xff); },
	 [](blob_attr *a) { EXPECT_EQ(blobmsg_get_u8(a), 0xff); EXPECT_TRUE(blobmsg_get_bool(a)); }},
	{"u16", BLOBMSG_TYPE_INT16,
	 [](blob_buf *b, const char *n) { blobmsg_add_u16(b, n, 0xfffe); },
	 [](blob_attr *a) { EXPECT_EQ(blobmsg_get_u16(a), 0xfffe); }},
	{"u32 sign bit", BLOBMSG_TYPE_INT32,
	 [](blob_buf *b, const char *n) { blobmsg_add_u32(b, n, 0x80000001u); },
	 [](blob_attr *a) { EXPECT_EQ(blobmsg_get_u32(a), 0x80000001u); }},
	{"u32 negative", BLOBMSG_TYPE_INT32,
	 [](blob_buf *b, const char *n) { blobmsg_add_u32(b, n, uint32_t(-70)); },
	 [](blob_attr *a) { EXPECT_EQ(int32_t(blobmsg_get_u32(a)), -70); }},
	{"u64", BLOBMSG_TYPE_INT64,
	 [](blob_buf *b, const char *n) { blobmsg_add_u64(b, n, 0x8000000000000001ull); },
	 [](blob_attr *a) { EXPECT_EQ(blobmsg_get_u64(a), 0x8000000000000001ull); }},
	{"double", BLOBMSG_TYPE_DOUBLE,
	 [](blob_buf *b, const char *n) { blobmsg_add_double(b, n, -1.0e308); },
	 [](blob_attr *a) { EXPECT_EQ(blobmsg_get_double(a), -1.0e308); }},
	{"double negative zero", BLOBMSG_TYPE_DOUBLE,
	 [](blob_buf *b, const char *n) { blobmsg_add_double(b, n, -0.0); },
	 [](blob_attr *a) { EXPECT_TRUE(std::signbit(blobmsg_get_double(a))); }},
	{"double nan", BLOBMSG_TYPE_DOUBLE,
	 [](blob_buf *b, const char *n) { blobmsg_add_double(b, n, std::numeric_limits<double>::quiet_NaN()); },
	 [](blob_attr *a) { EXPECT_TRUE(std::isnan(blobmsg_get_double(a))); }},
	{"empty string", BLOBMSG_TYPE_STRING,
	 [](blob_buf *b, const char *n) { blobmsg_add_string(b, n, ""); },
	 [](blob_attr *a) { EXPECT_STREQ(blobmsg_get_string(a), ""); EXPECT_EQ(blobmsg_data_len(a), 1u); }},
	{"utf-8 string", BLOBMSG_TYPE_STRING,
	 [](blob_buf *b, const char *n) { blobmsg_add_string(b, n, "Net-\xc3\xa9 \"x\""); },
	 [](blob_attr *a) { EXPECT_STREQ(blobmsg_get_string(a), "Net-\xc3\xa9 \"x\""); }},
	{"string longer than 16 bits", BLOBMSG_TYPE_STRING,
	 [](blob_buf *b, const char *n) { blobmsg_add_string(b, n, long_text.c_str()); },
	 [](blob_attr *a) { EXPECT_EQ(blobmsg_get_string(a), long_text); }},
	{"unspec bytes", BLOBMSG_TYPE_UNSPEC,
	 [](blob_buf *b, const char *n) { blobmsg_add_field(b, BLOBMSG_TYPE_UNSPEC, n, "\x00\x01\x02", 3); },
	 [](blob_attr *a) {
		 // The caller passes the length, so no terminator is counted, and the leading zero byte
		 // rules out a string comparison, which would stop there.
		 EXPECT_EQ(blobmsg_data_len(a), 3u);
		 EXPECT_EQ(memcmp(blobmsg_data(a), "\x00\x01\x02", 3), 0);
	 }},
	{"table", BLOBMSG_TYPE_TABLE,
	 [](blob_buf *b, const char *n) {
		 void *t = blobmsg_open_table(b, n);
		 blobmsg_add_string(b, "k", "v");
		 blobmsg_close_table(b, t);
	 },
	 [](blob_attr *a) {
		 blobmsg_policy p = {"k", BLOBMSG_TYPE_STRING};
		 blob_attr *tb;
		 // The parse runs over the table's data, past its name header. It returns 0 even when a
		 // member is absent, so tb needs a check of its own.
		 ASSERT_EQ(blobmsg_parse(&p, 1, &tb, blobmsg_data(a), unsigned(blobmsg_data_len(a))), 0);
		 ASSERT_NE(tb, nullptr);
		 EXPECT_STREQ(blobmsg_get_string(tb), "v");
	 }},
	{"array", BLOBMSG_TYPE_ARRAY,
	 [](blob_buf *b, const char *n) {
		 void *l = blobmsg_open_array(b, n);
		 blobmsg_add_u32(b, nullptr, 1);
		 blobmsg_add_string(b, nullptr, "two");
		 blobmsg_close_array(b, l);
	 },
	 [](blob_attr *a) {
		 // Array elements have no names, so policies match by position: slot 0 takes the number,
		 // slot 1 the string.
		 blobmsg_policy p[] = {{nullptr, BLOBMSG_TYPE_INT32}, {nullptr, BLOBMSG_TYPE_STRING}};
		 blob_attr *tb[2];
		 ASSERT_EQ(blobmsg_parse_array(p, 2, tb, blobmsg_data(a), unsigned(blobmsg_data_len(a))), 0);
		 ASSERT_NE(tb[0], nullptr);
		 ASSERT_NE(tb[1], nullptr);
		 EXPECT_EQ(blobmsg_get_u32(tb[0]), 1u);
		 EXPECT_STREQ(blobmsg_get_string(tb[1]), "two");
		 // UNSPEC lets the elements differ in type; the result is their count.
		 EXPECT_EQ(blobmsg_check_array(a, BLOBMSG_TYPE_UNSPEC), 2);
	 }},
};

// Each value between two neighbours, so a wrong length shows as a lost
// neighbour; names of every padding class.
TEST(BlobmsgRoundTrip, EveryTypeThroughAPolicy)
{
	// A name header takes 2 length bytes, the name and a NUL, rounded up to a multiple of 4. These
	// names need 4, 5, 6, 7 and 8 bytes, and so 0, 3, 2, 1 and 0 bytes of padding.
	const char *names[] = {"v", "va", "val", "valu", "value"};
	for (const TypeCase &c : type_cases) {
		for (const char *name : names) {
			SCOPED_TRACE(std::string(c.what) + " named " + name);
			OwnedBuf buf;
			ASSERT_EQ(blob_buf_init(&buf.b, 0), 0);
			blobmsg_add_u32(&buf.b, "before", 11);
			c.add(&buf.b, name);
			blobmsg_add_u32(&buf.b, "after", 22);

			// tb is filled in policy order, so slot 1 is the attribute under test whatever its
			// name.
			const blobmsg_policy policy[] = {
				{"before", BLOBMSG_TYPE_INT32}, {name, c.type}, {"after", BLOBMSG_TYPE_INT32},
			};
			blob_attr *tb[3];
			ASSERT_EQ(blobmsg_parse(policy, 3, tb, blob_data(buf.b.head),
						unsigned(blob_len(buf.b.head))), 0);
			ASSERT_NE(tb[0], nullptr);
			ASSERT_NE(tb[1], nullptr);
			ASSERT_NE(tb[2], nullptr);
			EXPECT_EQ(blobmsg_get_u32(tb[0]), 11u);
			EXPECT_EQ(blobmsg_get_u32(tb[2]), 22u);
			EXPECT_STREQ(blobmsg_name(tb[1]), name);
			// An UNSPEC policy entry accepts any type, so for that row the parse alone doesn't
			// prove the type.
			EXPECT_EQ(blobmsg_type(tb[1]), int(c.type));
			EXPECT_TRUE(blobmsg_check_attr(tb[1], true));
			// A failed ASSERT inside expect only leaves the lambda, so the copy below is still
			// checked.
			c.expect(tb[1]);

			// A copy through blobmsg_add_blob is the same attribute.
			OwnedBuf copy;
			blob_buf_init(&copy.b, 0);
			ASSERT_EQ(blobmsg_add_blob(&copy.b, tb[1]), 0);
			EXPECT_TRUE(blob_attr_equal(static_cast<blob_attr *>(blob_data(copy.b.head)), tb[1]));
		}
	}
}

TEST(BlobmsgRoundTrip, IntegersOfAnyWidthThroughCast)
{
	// matches tells whether the cast policy should pick the attribute; u and s are the same stored
	// bits read unsigned and signed. For INT8 0xfe that is 254 and -2: the sign comes from the top
	// bit of the stored width, not of 64 bits.
	const struct {
		const char *what;
		int (*add)(blob_buf *b);
		bool matches;
		uint64_t u;
		int64_t s;
	} cases[] = {
		{"INT8", [](blob_buf *b) { return blobmsg_add_u8(b, "n", 0xfe); }, true, 0xfe, -2},
		{"INT16", [](blob_buf *b) { return blobmsg_add_u16(b, "n", 0xfffe); }, true, 0xfffe, -2},
		{"INT32", [](blob_buf *b) { return blobmsg_add_u32(b, "n", 0xfffffffe); }, true, 0xfffffffe, -2},
		{"INT64", [](blob_buf *b) { return blobmsg_add_u64(b, "n", uint64_t(-2)); }, true, uint64_t(-2), -2},
		{"INT32 positive", [](blob_buf *b) { return blobmsg_add_u32(b, "n", 5000); }, true, 5000, 5000},
		{"STRING", [](blob_buf *b) { return blobmsg_add_string(b, "n", "12"); }, false, 0, 0},
	};
	const blobmsg_policy policy = {"n", BLOBMSG_CAST_INT64};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		OwnedBuf buf;
		blob_buf_init(&buf.b, 0);
		ASSERT_EQ(c.add(&buf.b), 0);
		blob_attr *n;
		ASSERT_EQ(blobmsg_parse(&policy, 1, &n, blob_data(buf.b.head), unsigned(blob_len(buf.b.head))), 0);
		EXPECT_EQ(n != nullptr, c.matches);
		// The casts themselves read any attribute; a non-integer gives 0.
		n = static_cast<blob_attr *>(blob_data(buf.b.head));
		EXPECT_EQ(blobmsg_cast_u64(n), c.u);
		EXPECT_EQ(blobmsg_cast_s64(n), c.s);
	}
}

TEST(BlobmsgRoundTrip, ReplyEnvelopeThenRecord)
{
	// How replies are read: the table named after the object, then its
	// members by name.
	Bytes reply = read_hex_vector("blobmsg/reply_devinfo.hex");
	// The attributes are read in place, so reply must outlive head, table and tb.
	auto *head = reinterpret_cast<blob_attr *>(reply.data());

	const blobmsg_policy envelope = {"dralod.devinfo", BLOBMSG_TYPE_TABLE};
	blob_attr *table;
	ASSERT_EQ(blobmsg_parse(&envelope, 1, &table, blob_data(head), unsigned(blob_len(head))), 0);
	ASSERT_NE(table, nullptr);
	ASSERT_TRUE(blobmsg_check_attr_list(table, BLOBMSG_TYPE_UNSPEC));

	// These index both record and tb, so their order must follow the policy rows; N sizes both
	// arrays.
	enum { SN, MAC, X, MISSING, N };
	const blobmsg_policy record[N] = {
		{"sn", BLOBMSG_TYPE_STRING}, {"mac", BLOBMSG_TYPE_STRING},
		{"x", BLOBMSG_CAST_INT64}, {"missing", BLOBMSG_TYPE_STRING},
	};
	blob_attr *tb[N];
	ASSERT_EQ(blobmsg_parse(record, N, tb, blobmsg_data(table), unsigned(blobmsg_data_len(table))), 0);
	// blobmsg_get_string gives null for null, and EXPECT_STREQ takes that as a mismatch, so an
	// absent string fails without a crash.
	EXPECT_STREQ(blobmsg_get_string(tb[SN]), "SN12345");
	EXPECT_STREQ(blobmsg_get_string(tb[MAC]), "00:1a:2b:3c:4d:5e");
	ASSERT_NE(tb[X], nullptr);
	EXPECT_EQ(blobmsg_get_u32(tb[X]), 5u);
	EXPECT_EQ(tb[MISSING], nullptr);
	EXPECT_EQ(blobmsg_get_string(tb[MISSING]), nullptr);
}

TEST(BlobmsgRoundTrip, WalkersVisitMembersInOrder)
{
	Bytes reply = read_hex_vector("blobmsg/reply_neighbourinfo.hex");
	auto *head = reinterpret_cast<blob_attr *>(reply.data());
	auto *array = static_cast<blob_attr *>(blob_data(head));
	ASSERT_EQ(blobmsg_check_array(array, BLOBMSG_TYPE_TABLE), 3);

	std::vector<std::string> bands;
	// The value travels as unsigned 32 bits: -70 is stored as 4294967226, and the cast to int32_t
	// brings the sign back.
	std::vector<int32_t> rssi;
	blob_attr *entry, *field;
	size_t rem, frem;
	blobmsg_for_each_attr(entry, array, rem) {
		blobmsg_for_each_attr(field, entry, frem) {
			std::string name = blobmsg_name(field);
			if (name == "band")
				bands.push_back(blobmsg_get_string(field));
			else if (name == "rssi")
				rssi.push_back(int32_t(blobmsg_get_u32(field)));
		}
	}
	EXPECT_EQ(bands, (std::vector<std::string>{"2.4G", "2.4G", "5G"}));
	EXPECT_EQ(rssi, (std::vector<int32_t>{-70, -40, -55}));

	// The plain walker over the head sees the one top-level attribute.
	std::vector<blob_attr *> top;
	blob_attr *pos;
	int irem;
	blob_for_each_attr(pos, head, irem)
		top.push_back(pos);
	EXPECT_EQ(top, std::vector<blob_attr *>{array});

	// NULL containers walk nothing.
	blobmsg_for_each_attr(pos, static_cast<blob_attr *>(nullptr), rem)
		ADD_FAILURE() << "walked a NULL attribute";
}

TEST(BlobmsgRoundTrip, AccessorsOnNullAndPlainAttributes)
{
	EXPECT_EQ(blobmsg_data(nullptr), nullptr);
	EXPECT_EQ(blobmsg_data_len(nullptr), 0u);
	EXPECT_EQ(blobmsg_len(nullptr), 0u);

	// A plain attribute has no name header: blobmsg_data is its payload.
	Bytes plain = from_hex("07 00 00 0c 85 00 00 08 00 00 00 00");
	// The first word holds the extended flag in its top bit, the id in the next 7 bits and the
	// length in the low 24. 0700000c is thus id 7, not extended, 12 bytes with the header, leaving
	// 8 of payload.
	auto *a = reinterpret_cast<blob_attr *>(plain.data());
	EXPECT_EQ(blobmsg_data(a), blob_data(a));
	EXPECT_EQ(blobmsg_data_len(a), blob_len(a));
	EXPECT_EQ(blob_id(a), 7u);
	EXPECT_FALSE(blob_is_extended(a));
	EXPECT_EQ(blobmsg_hdrlen(0), 4);
	EXPECT_EQ(blobmsg_hdrlen(1), 4);
	EXPECT_EQ(blobmsg_hdrlen(2), 8);
	EXPECT_EQ(blobmsg_hdrlen(6), 12);
}

} // namespace
