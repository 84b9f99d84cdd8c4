// Malformed input: rejected or skipped as the parsers define, never read
// past the bytes given.
#include "support.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Heap copy of exactly the given bytes, so a read past them leaves the
// allocation (visible under a sanitizer).
struct Exact {
	std::unique_ptr<uint8_t[]> mem;
	size_t len;
	// Empty input still gets one byte, so attr() has real memory to point to, while len stays 0
	// and tells the parsers that there is nothing to read.
	explicit Exact(const Bytes &b) : mem(new uint8_t[b.size() ? b.size() : 1]), len(b.size())
	{
		std::copy(b.begin(), b.end(), mem.get());
	}
	blob_attr *attr() const { return reinterpret_cast<blob_attr *>(mem.get()); }
	// Uses the raw length, not the padded one: the last attribute of a list may end without its
	// padding and still lie inside.
	bool holds(const blob_attr *a) const
	{
		auto *p = reinterpret_cast<const uint8_t *>(a);
		return p >= mem.get() && p + blob_raw_len(a) <= mem.get() + len;
	}
};

// The two results differ on purpose. valid judges the attribute alone, while parse is the outcome
// of walking a list. An attribute that does not fit ends the walk quietly with 0; one that fits
// but is broken gives -1.
struct MalformedCase {
	const char *what;
	const char *hex;
	bool valid;     // blobmsg_check_attr_len over exactly these bytes
	int parse;      // blobmsg_parse of the bytes as a list
};

// The names of the rows say what is wrong with each. "length below the header" belongs to the -1
// group because a length of 3 pads to 4, so the walk still visits it.
const MalformedCase malformed_cases[] = {
	{"well formed", "85 00 00 0c 00 01 61 00 00 00 00 07", true, 0},
	{"truncated header", "85 00 00", false, 0},
	{"length past the end", "83 00 00 20 00 01 61 00 62 00 00 00", false, 0},
	{"length below the header", "85 00 00 03 00 01 61 00", false, -1},
	{"unterminated string", "83 00 00 0a 00 01 61 00 41 42 00 00", false, -1},
	{"string without any value byte", "83 00 00 08 00 01 61 00", false, -1},
	{"INT8 of 2 bytes", "87 00 00 0a 00 01 61 00 01 02 00 00", false, -1},
	{"INT8 of 0 bytes", "87 00 00 08 00 01 61 00", false, -1},
	{"INT16 of 4 bytes", "86 00 00 0c 00 01 61 00 00 00 00 01", false, -1},
	{"INT32 of 2 bytes", "85 00 00 0a 00 01 61 00 00 01 00 00", false, -1},
	{"INT32 of 8 bytes", "85 00 00 10 00 01 61 00 00 00 00 00 00 00 00 01", false, -1},
	{"INT64 of 4 bytes", "84 00 00 0c 00 01 61 00 00 00 00 01", false, -1},
	{"DOUBLE of 4 bytes", "88 00 00 0c 00 01 61 00 00 00 00 01", false, -1},
	{"type above DOUBLE", "8a 00 00 0c 00 01 61 00 00 00 00 01", false, -1},
	{"name length past the payload", "83 00 00 0c 00 09 61 62 63 00 00 00", false, -1},
	{"name without its NUL", "85 00 00 0c 00 01 61 62 00 00 00 01", false, -1},
	{"payload too short for a name header", "83 00 00 05 00 00 00 00", false, -1},
	{"name header cut by the length", "83 00 00 06 00 05 61 62", false, -1},
	{"plain attribute", "05 00 00 08 00 00 00 07", true, 0},
};

TEST(BlobmsgMalformed, SingleAttributes)
{
	const blobmsg_policy policy = {"a", BLOBMSG_TYPE_UNSPEC};
	for (const MalformedCase &c : malformed_cases) {
		SCOPED_TRACE(c.what);
		Exact in(from_hex(c.hex));
		// The false means that no name is required, which is why the plain attribute in the last
		// row counts as valid.
		EXPECT_EQ(blobmsg_check_attr_len(in.attr(), false, in.len), c.valid);

		blob_attr *tb;
		EXPECT_EQ(blobmsg_parse(&policy, 1, &tb, in.mem.get(), unsigned(in.len)), c.parse);
		// The order matters: the header is looked at only after the input proved valid, since some
		// rows are shorter than a header. A plain attribute is valid but has no name to match, so
		// its slot stays null.
		bool named_a = c.valid && blob_is_extended(in.attr());
		EXPECT_EQ(tb != nullptr, named_a);

		// Inside an array the same attribute is checked by the array check
		// and the positional parser.
		Bytes wrapped = from_hex("81 00 00 00 00 00 00 00");
		Bytes inner = from_hex(c.hex);
		wrapped.insert(wrapped.end(), inner.begin(), inner.end());
		// Pads the element with zeros as in a real array: 8 + 10 = 18 becomes 20.
		wrapped.resize((wrapped.size() + 3) & ~size_t(3));
		// Set after the padding, so that the length covers it. One byte is enough because the
		// longest row gives 8 + 16 = 24.
		wrapped[3] = uint8_t(wrapped.size());
		Exact array(wrapped);
		int elements = blobmsg_check_array(array.attr(), BLOBMSG_TYPE_UNSPEC);
		// Repeats the condition under which a walk visits an element: a full header, a padded
		// length of at least 4, and room in the payload. A claimed length of 32 in a 12-byte
		// payload is not visited, so the array counts as empty and not as broken.
		bool walked = inner.size() >= 4 && blob_pad_len(reinterpret_cast<blob_attr *>(inner.data())) >= 4 &&
			      blob_pad_len(reinterpret_cast<blob_attr *>(inner.data())) <= wrapped.size() - 8;
		EXPECT_EQ(elements, !walked ? 0 : c.valid ? 1 : -1);

		const blobmsg_policy any = {nullptr, BLOBMSG_TYPE_UNSPEC};
		// The positional parser returns 0 for success and not a count, so an unvisited element and
		// a good one give the same result.
		EXPECT_EQ(blobmsg_parse_array(&any, 1, &tb, blobmsg_data(array.attr()),
					      unsigned(blobmsg_data_len(array.attr()))),
			  walked && !c.valid ? -1 : 0);
	}
}

TEST(BlobmsgMalformed, NullAndEmptyArguments)
{
	blob_attr *tb = nullptr;
	const blobmsg_policy policy = {"a", BLOBMSG_TYPE_UNSPEC};
	// Null is an ordinary failure here, even when the length claims 100 bytes. The array check
	// answers -1, which keeps it apart from an empty array with 0.
	EXPECT_FALSE(blobmsg_check_attr(nullptr, false));
	EXPECT_FALSE(blobmsg_check_attr_len(nullptr, false, 100));
	EXPECT_EQ(blobmsg_check_array(nullptr, BLOBMSG_TYPE_UNSPEC), -1);
	EXPECT_EQ(blobmsg_parse_array(&policy, 1, &tb, nullptr, 16), 0);
	EXPECT_EQ(tb, nullptr);
	// No rows: nothing is read, not even row 0.
	Bytes one = from_hex("85 00 00 0c 00 01 61 00 00 00 00 07");
	EXPECT_EQ(blobmsg_parse_array(nullptr, 0, nullptr, one.data(), unsigned(one.size())), 0);
	EXPECT_EQ(blobmsg_parse(nullptr, 0, nullptr, one.data(), unsigned(one.size())), 0);
}

// Reads everything reachable the way careful code does: validate, then
// descend into containers.
void read_everything(const Exact &in, blob_attr *first, size_t len, int depth)
{
	// Mixes names found in the captures with a cast type, an untyped row and an empty name, so
	// that different matching paths run on the same damaged bytes.
	const blobmsg_policy rows[] = {
		{"sn", BLOBMSG_TYPE_STRING}, {"mac", BLOBMSG_TYPE_STRING}, {"x", BLOBMSG_CAST_INT64},
		{"dralod.devinfo", BLOBMSG_TYPE_TABLE}, {"dralod.neighbourinfo", BLOBMSG_TYPE_ARRAY},
		{"rssi", BLOBMSG_TYPE_INT32}, {"", BLOBMSG_TYPE_UNSPEC}, {"ratio", BLOBMSG_TYPE_DOUBLE},
	};
	constexpr int n = int(std::size(rows));
	blob_attr *tb[n];
	if (blobmsg_parse(rows, n, tb, first, unsigned(len)) >= 0) {
		// Whatever the parser hands out must lie inside the input. On a negative result the slots
		// are not looked at.
		for (blob_attr *a : tb)
			ASSERT_TRUE(!a || in.holds(a));
	}
	if (blobmsg_parse_array(rows, n, tb, first, unsigned(len)) == 0) {
		for (blob_attr *a : tb)
			ASSERT_TRUE(!a || in.holds(a));
	}

	blob_attr *pos;
	// The walk macro counts rem down, so it works on a copy and len stays whole.
	size_t rem = len;
	__blob_for_each_attr(pos, first, rem) {
		// Has to come before any other access: the type, the string and the payload length are
		// only meaningful once the attribute is known to fit into rem.
		if (!blobmsg_check_attr_len(pos, false, rem))
			continue;
		// A fatal assertion leaves only the current call of this function, so an outer level
		// continues after a failure further down.
		ASSERT_TRUE(in.holds(pos));
		int type = blobmsg_type(pos);
		// The length is discarded; the call is there to touch every byte up to the NUL, which the
		// check above has guaranteed.
		if (type == BLOBMSG_TYPE_STRING)
			(void) strlen(blobmsg_get_string(pos));
		// The depth limit bounds the recursion whatever the bytes claim. Nested levels still pass
		// the same in, so holds() measures against the whole allocation.
		if ((type == BLOBMSG_TYPE_TABLE || type == BLOBMSG_TYPE_ARRAY) && depth < 8 &&
		    blobmsg_check_array(pos, BLOBMSG_TYPE_UNSPEC) >= 0)
			read_everything(in, static_cast<blob_attr *>(blobmsg_data(pos)),
					blobmsg_data_len(pos), depth + 1);
	}
}

TEST(BlobmsgMalformed, TruncatedAndCorruptedVectorsStayInBounds)
{
	const uint8_t replacements[] = {0x00, 0x01, 0x03, 0x7f, 0x80, 0xff};
	for (const std::string &file : list_vectors("blobmsg", ".hex")) {
		SCOPED_TRACE(file);
		Bytes msg = read_hex_vector(file);
		// Drops the 4-byte head, so the length comes from the allocation alone.
		Bytes list(msg.begin() + 4, msg.end());

		// The bound is inclusive: a 12-byte list gives 13 prefixes, from the empty one to the
		// complete list.
		for (size_t cut = 0; cut <= list.size(); cut++) {
			Exact in(Bytes(list.begin(), list.begin() + long(cut)));
			read_everything(in, in.attr(), in.len, 0);
		}
		for (size_t at = 0; at < list.size(); at++) {
			for (uint8_t value : replacements) {
				// Starts from the intact list each time, so exactly one position is altered. A
				// 12-byte list gives 12 * 6 = 72 variants.
				Bytes bent = list;
				bent[at] = value;
				Exact in(bent);
				read_everything(in, in.attr(), in.len, 0);
			}
		}
	}
}

} // namespace
