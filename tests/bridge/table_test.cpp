// The reply tables as a tool reads them, and the checks that hold each one
// to its record.
#include "bridge/replies.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// ---- the checks refuse broken tables -------------------------------------

struct Pair {
	int32_t number;
	char text[8];
};

// A well-formed table for Pair; the broken ones below change one thing.
struct PairTable : ReplyDefaults {
	using Record = Pair;
	enum Field { number, text, field_count };
	static constexpr std::array<blobmsg_policy, 2> policy = {{
		{"number", BLOBMSG_TYPE_INT32},
		{"text", BLOBMSG_TYPE_STRING},
	}};
	static constexpr FieldRule copy[] = {
		{offsetof(Pair, number), 0, number, 0},
		{offsetof(Pair, text), sizeof(Pair::text), text, 0},
	};
};

struct TextForgotten : PairTable {
	static constexpr FieldRule copy[] = {{offsetof(Pair, number), 0, number, 0}};
};

struct TextUnkeptYetCopied : PairTable {
	static constexpr uint32_t unkept = row_bit(text);
};

struct IntegerIntoText : PairTable {
	static constexpr FieldRule copy[] = {
		{offsetof(Pair, number), 0, number, 0},
		{offsetof(Pair, text), sizeof(Pair::text), number, 0},
	};
};

struct Overlapping : PairTable {
	static constexpr FieldRule copy[] = {
		{offsetof(Pair, number), 0, number, 0},
		{offsetof(Pair, number), sizeof(Pair::text), text, 0},
	};
};

struct TextTooNarrow : PairTable {
	static constexpr FieldRule copy[] = {
		{offsetof(Pair, number), 0, number, 0},
		{offsetof(Pair, text), sizeof(Pair::text) - 1, text, 0},
	};
};

static_assert(rows_accounted_for<PairTable>() && rules_match_row_types<PairTable>() &&
	      rules_fill_record<PairTable>());
static_assert(!rows_accounted_for<TextForgotten>());
static_assert(!rules_fill_record<TextForgotten>());
static_assert(!rows_accounted_for<TextUnkeptYetCopied>());
static_assert(!rules_match_row_types<IntegerIntoText>());
static_assert(!rules_fill_record<Overlapping>());
static_assert(!rules_fill_record<TextTooNarrow>());

// ---- what a tool sees ------------------------------------------------------

const char *type_name(enum blobmsg_type type)
{
	return type == BLOBMSG_TYPE_STRING ? "s" : type == BLOBMSG_TYPE_INT32 ? "i" : "?";
}

const char *envelope_name(Envelope e)
{
	constexpr const char *names[] = {"table", "array", "top"};
	return names[static_cast<int>(e)];
}

// "Record object,object method envelope: name:type ..."
std::string describe(const ReplyShape &shape)
{
	std::string out = shape.record;
	const char *sep = " ";
	for (const char *object : shape.objects) {
		out += sep;
		out += object;
		sep = ",";
	}
	out += " ";
	out += shape.method ? shape.method : "-";
	out += " ";
	out += envelope_name(shape.envelope);
	out += ":";
	for (const blobmsg_policy &row : shape.policy)
		out += std::string(" ") + row.name + ":" + type_name(row.type);
	return out;
}

// The daemon contract the library reads, in wire order.
const char *const expected_shapes[] = {
	"LanInfoEntry dralod.laninfo list array: idx:i mac:s connecttype:i usbandwidth:i "
	"dsbandwidth:i hostname:s internetaccess:i storageaccess:i ipaddr:s model:s band:s "
	"active:i port:i uploadspeed:s downloadspeed:s packetssent:s packetsreceived:s "
	"crcerror:i negorate:i bytessent:s bytesreceived:s",
	"WifiApEntry - array: hide:i enable:s ssid:s auth:s key:s encrypt:s bssid:s",
	"NeighbourEntry dralod.neighbourinfo get array: band:s ssid:s bssid:s networktype:s "
	"channel:i rssi:i standard:s",
	"BlacklistEntry dralod.wifi.blacklist list array: idx:i name:s mac:s",
	"DevNumReply - table: wired:i 2.4G:i 5G:i",
	"DevInfoReply dralod.devinfo get table: mac:s vendor:s model:s swversion:s hdversion:s "
	"description:s sn:s yvni:s workmode:s",
	"WanInfoReply dralod.waninfo get table: onlinetime:i ipaddr:s subnetmask:s gateway:s "
	"dns1:s dns2:s status:s ipaddr6:s prefix6:s prefixlen6:s gateway6:s dns61:s dns62:s "
	"status6:s bytessent:s bytesreceived:s networktype:s pppoename:s pppoepwd:s",
	"WifiReply dralod.wifi.1,dralod.wifi.2 get table: currentchannel:i load:s txpower:s "
	"bandwidth:i enable:s mode:s",
	"WifiStatusReply dralod.wifi get table: wifiswitch:s wpsswitch:s mirvosync:s",
	"WifiApIndexReply dralod.wifi.1.ap.1,dralod.wifi.1.ap.4,dralod.wifi.2.ap.1,"
	"dralod.wifi.2.ap.4 get table: hide:i enable:s ssid:s auth:s key:s encrypt:s bssid:s",
	"DiagnosticsReply - table: cpuusage:i memusage:i",
	"LedStatusReply dralod.ledswitch get table: status:s",
	"SambaReply dralod.usb.samba get table: enable:i anonymous:i path:s username:s password:s",
	"ProtocolSwitchReply dralod.vorna.mf protocol_switch table: ftpenable:i telnetenable:i",
	"ProtocolAccountReply dralod.vorna.mf protocol_account table: ftp_user:s ftp_password:s "
	"telnet_user:s telnet_password:s",
	"WanCfgReply dralod.vorna.mf wancfg table: server_name:s ac_name:s nat:i mtu:i "
	"connect_type:i dns1:s dns2:s",
	"DevTypeReply dralod.vorna.mf devcfg top: protocol:i os_type:i devtype:i mac:s",
};

const ReplyShape *shape_named(const std::string &record)
{
	for (const ReplyShape &shape : reply_shapes)
		if (record == shape.record)
			return &shape;
	return nullptr;
}

// Each record the daemon contract names keeps its rows; a new record may join.
TEST(ReplyShapes, MatchTheDaemonContractRowForRow)
{
	for (const std::string expected : expected_shapes) {
		const ReplyShape *shape = shape_named(expected.substr(0, expected.find(' ')));
		ASSERT_NE(shape, nullptr) << expected;
		EXPECT_EQ(describe(*shape), expected);
	}
}

} // namespace
