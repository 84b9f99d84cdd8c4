// The checks that hold each reply table to its record and each request to
// its rows, and what the request builder makes of them.
#include "api/daemon_request.h"
#include "bridge/requests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// ---- the checks refuse broken tables -------------------------------------

struct Pair {
	// The members leave no padding: number takes bytes 0 to 3 and text bytes 4 to 11, so two rules
	// can cover the record exactly.
	int32_t number;
	char text[8];
};

// A well-formed table for Pair; the broken ones below change one thing.
struct PairTable : ReplyDefaults {
	using Record = Pair;
	// These enumerators index policy, so both must keep the same order.
	enum Field { number, text, field_count };
	static constexpr std::array<blobmsg_policy, 2> policy = {{
		{"number", BLOBMSG_TYPE_INT32},
		{"text", BLOBMSG_TYPE_STRING},
	}};
	// An integer rule gives 0 as its size, a text rule the room in the record.
	static constexpr FieldRule copy[] = {
		{offsetof(Pair, number), 0, number, 0},
		{offsetof(Pair, text), sizeof(Pair::text), text, 0},
	};
};

// The copy here hides the inherited one. It leaves the text row without a rule and bytes 4 to 11
// unfilled, so two checks must fail.
struct TextForgotten : PairTable {
	static constexpr FieldRule copy[] = {{offsetof(Pair, number), 0, number, 0}};
};

// The inherited copy still has a rule for text, so the row is both kept and declared unkept; a row
// may be only one of them.
struct TextUnkeptYetCopied : PairTable {
	static constexpr uint32_t unkept = row_bit(text);
};

// The second rule fills a text member from the integer row. Sizes and offsets stay right, so only
// the row's type gives it away.
struct IntegerIntoText : PairTable {
	static constexpr FieldRule copy[] = {
		{offsetof(Pair, number), 0, number, 0},
		{offsetof(Pair, text), sizeof(Pair::text), number, 0},
	};
};

// Both rules start at offset 0: bytes 0 to 3 are filled twice, and 8 to 11 not at all.
struct Overlapping : PairTable {
	static constexpr FieldRule copy[] = {
		{offsetof(Pair, number), 0, number, 0},
		{offsetof(Pair, number), sizeof(Pair::text), text, 0},
	};
};

// One byte short, the text rule ends at byte 10 and leaves the record's last byte unfilled.
struct TextTooNarrow : PairTable {
	static constexpr FieldRule copy[] = {
		{offsetof(Pair, number), 0, number, 0},
		{offsetof(Pair, text), sizeof(Pair::text) - 1, text, 0},
	};
};

// The intact table has to pass, or the refusals below would also hold for checks that refuse
// everything.
static_assert(rows_accounted_for<PairTable>() && rules_match_row_types<PairTable>() &&
	      rules_fill_record<PairTable>());
static_assert(!rows_accounted_for<TextForgotten>());
static_assert(!rules_fill_record<TextForgotten>());
static_assert(!rows_accounted_for<TextUnkeptYetCopied>());
static_assert(!rules_match_row_types<IntegerIntoText>());
static_assert(!rules_fill_record<Overlapping>());
static_assert(!rules_fill_record<TextTooNarrow>());

// ---- the checks refuse broken requests ------------------------------------

struct ToAPrefix : NoReply {
	static constexpr auto &objects = object_rows<PELORIX_OBJ_WIFI1_AP>;
};
struct ToNothing : NoReply {
	// A check that only looked at each row in turn would accept an empty list, so emptiness needs
	// its own refusal.
	static constexpr std::array<ObjectRow, 0> objects{};
};
static_assert(objects_are_daemon_objects<request::RadioSet>());
static_assert(!objects_are_daemon_objects<ToAPrefix>());
static_assert(!objects_are_daemon_objects<ToNothing>());

// Values in the rows' order and of their types, one for each row.
static_assert(values_fit<request::DnsSet, const char *, char[16]>());
static_assert(!values_fit<request::DnsSet, const char *>());
// The count is right here; the second value's type alone is refused.
static_assert(!values_fit<request::DnsSet, const char *, uint32_t>());
static_assert(values_fit<request::AccessPointSwitchSet, uint32_t, const char *>());
static_assert(!values_fit<request::AccessPointSwitchSet, const char *, uint32_t>());
static_assert(!values_fit<request::TelnetSwitchSet, uint16_t>());
static_assert(values_fit<request::WifiStatusGet>());

// ---- what the request builder sends ----------------------------------------

// "name:type=value ..." of a message as built.
std::string fields_of(blob_buf *b)
{
	std::string out;
	blob_attr *pos;
	size_t rem;
	blob_for_each_attr(pos, b->head, rem) {
		out += out.empty() ? "" : " ";
		out += blobmsg_name(pos);
		// Anything that is not a string is read as a 32-bit integer, so the messages built here
		// may hold only those two types.
		if (blobmsg_type(pos) == BLOBMSG_TYPE_STRING)
			out += std::string(":s=") + blobmsg_get_string(pos);
		else
			out += ":i=" + std::to_string(blobmsg_get_u32(pos));
	}
	return out;
}

std::string built(const std::function<void(blob_buf *)> &add)
{
	blob_buf b{};
	// This sets up the head that add appends to and fields_of walks, so it has to come first.
	blob_buf_init(&b, 0);
	add(&b);
	// The fields are copied into a string before the buffer, which holds their names and texts, is
	// freed.
	std::string out = fields_of(&b);
	blob_buf_free(&b);
	return out;
}

TEST(RequestFields, InTheRowsOrderUnderTheirNamesAnOptionalNullLeftOut)
{
	EXPECT_EQ(built([](blob_buf *b) { add_fields<request::AccessPointSwitchSet>(b, 3u, "yes"); }),
		  "ssidindex:i=3 enable:s=yes");
	EXPECT_EQ(built([](blob_buf *b) {
			  add_fields<request::AccessPointSet>(b, "no", "net", "secret", "wpapsk");
		  }),
		  "enable:s=no ssid:s=net key:s=secret auth:s=wpapsk");
	// The cast gives the null the type of a text value. The auth row is then absent, not sent as
	// an empty string.
	EXPECT_EQ(built([](blob_buf *b) {
			  add_fields<request::AccessPointSet>(b, "no", "net", "secret", (const char *)nullptr);
		  }),
		  "enable:s=no ssid:s=net key:s=secret");
}

TEST(RequestObjects, ByRowAmongTheRequestsOwnOrByDeviceIndex)
{
	EXPECT_STREQ(object_of<request::LedSet>().text, "dralod.ledswitch");
	EXPECT_STREQ(object_of<request::RadioSet>(Row{PELORIX_OBJ_WIFI2}).text, "dralod.wifi.2");
	// A row outside the request's own list yields an empty name, not that row's object.
	EXPECT_STREQ(object_of<request::RadioSet>(Row{PELORIX_OBJ_WIFI}).text, "");
	EXPECT_STREQ(object_of<request::DeviceAccessSet>(Device{12}).text, "dralod.laninfo.12");
	// The index is written as a signed number without a range check.
	EXPECT_STREQ(object_of<request::DeviceAccessSet>(Device{-3}).text, "dralod.laninfo.-3");
}

} // namespace
