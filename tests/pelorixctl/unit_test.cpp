// The tool's tables and codecs, without the library.
#include "op.h"
#include "output.h"
#include "record.h"
#include "records.h"
#include "domain.h"
#include "library.h"
#include "text.h"

#include "pelorix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using namespace ctl;

// Runs the catalog, the text parsers, the record codecs and the output formatters directly on
// values held in memory. The parsers and encode_field answer with a text that is empty on success
// and holds the reason otherwise, so many checks compare against "". The two domain tests walk the
// live tables instead of a copy, so a new code or argument is tested without an edit here. No
// state passes from one test to the next, so they can run in any order.
TEST(Catalog, EveryRowMatchesItsDeclaration)
{
	std::vector<std::string> problems = check_catalog();
	std::string all;
	for (const std::string &p : problems)
		all += p + "\n";
	// The joined list goes into the failure message, so one run names every problem row instead of
	// just the first.
	EXPECT_TRUE(problems.empty()) << all;
}

// value is the full 64-bit pattern expected from parse_int, so a negative number is sign-extended:
// "-1" at size 4 must give 64 one bits, not 0xffffffff. It counts only when ok is true.
struct IntCase {
	const char *text;
	size_t size;
	bool is_signed;
	bool ok;
	uint64_t value;
};

TEST(Text, IntegersAreCheckedAgainstTheParameterWidth)
{
	// Limits stand next to the first value beyond them, such as 65535 (as 0xffff) and 65536 for 2
	// bytes. A leading zero does not mean octal, so "010" is 10, while 0x and 0X both mean hex. A
	// bare prefix, trailing letters, a leading space and an empty text are refused.
	const IntCase cases[] = {
		{"0", 4, false, true, 0},
		{"4294967295", 4, false, true, 4294967295u},
		{"4294967296", 4, false, false, 0},
		{"0xffff", 2, false, true, 0xffff},
		{"65536", 2, false, false, 0},
		{"-1", 4, false, false, 0},
		{"-1", 4, true, true, uint64_t(-1)},
		{"-2147483648", 4, true, true, uint64_t(int64_t(-2147483648LL))},
		{"2147483648", 4, true, false, 0},
		{"255", 1, false, true, 255},
		{"256", 1, false, false, 0},
		{"18446744073709551615", 8, false, true, UINT64_MAX},
		{"18446744073709551616", 8, false, false, 0},
		{"08", 4, false, true, 8},
		{"010", 2, false, true, 10},
		{"0X1F", 1, false, true, 31},
		{"-0x10", 4, true, true, uint64_t(-16)},
		{"0x", 4, false, false, 0},
		{"12x", 4, false, false, 0},
		{"", 4, false, false, 0},
		{" 1", 4, false, false, 0},
	};
	for (const IntCase &c : cases) {
		uint64_t v = 0;
		std::string why = parse_int(c.text, c.size, c.is_signed, v);
		EXPECT_EQ(why.empty(), c.ok) << c.text << ": " << why;
		// After a refusal nothing is promised about v, so it is compared only for accepted texts.
		if (c.ok) {
			EXPECT_EQ(v, c.value) << c.text;
		}
	}
}

TEST(Text, MacAddressesInTheUsualForms)
{
	// One separator must be used throughout, or none at all; mixing ':' and '-' is refused. The
	// accepted texts all spell the same address, so a single expected text serves them, in lower
	// case with colons whatever the input looked like.
	const struct {
		const char *text;
		bool ok;
	} cases[] = {
		{"00:11:22:aa:BB:cc", true}, {"00-11-22-aa-bb-cc", true}, {"001122aabbcc", true},
		{"00:11:22:aa:bb", false},   {"00:11:22:aa:bb:cc:dd", false}, {"00:11-22:aa:bb:cc", false},
		{"00:11:22:aa:bb:cg", false}, {"0011.22aa.bbcc", false},      {"", false},
	};
	for (const auto &c : cases) {
		unsigned char mac[6] = {};
		std::string why = parse_mac(c.text, mac);
		EXPECT_EQ(why.empty(), c.ok) << c.text;
		if (c.ok) {
			EXPECT_EQ(mac_text(mac), "00:11:22:aa:bb:cc") << c.text;
		}
	}
}

TEST(Text, Ipv4InNetworkOrder)
{
	uint32_t a = 0;
	ASSERT_EQ(parse_ipv4("192.168.10.1", a), "");
	// Looking at the bytes in memory order keeps the check independent of the host's endianness:
	// the first octet, 192, must come first.
	const unsigned char *b = reinterpret_cast<const unsigned char *>(&a);
	EXPECT_EQ(b[0], 192);
	EXPECT_EQ(b[3], 1);
	EXPECT_EQ(ipv4_text(a), "192.168.10.1");
	EXPECT_NE(parse_ipv4("192.168.10", a), "");
	EXPECT_NE(parse_ipv4("256.1.1.1", a), "");
}

// Every field with a domain, over its whole domain: each code is taken by
// number and by name, a value just outside is refused in the one form,
// "FIELD: RULE, got VALUE", with the rule help prints.
TEST(Record, EveryFieldIsCheckedAgainstItsOwnDomain)
{
	const RecordType *types[] = {&records::ssid_cfg, &records::dev_cfg};
	for (const RecordType *t : types) {
		// One zeroed buffer serves all fields of the type, since each field is read back at its
		// own offset right after it is written.
		std::vector<unsigned char> bytes(t->size);
		for (const Field &f : t->fields) {
			if (!f.domain)
				continue;
			SCOPED_TRACE(f.name);
			// Starts just above max and is then raised above each code, so it stays outside even
			// if a code lies beyond max: with max 3 and a code 7 it ends as 8. It is valid only
			// after the loop.
			int64_t past = f.domain->max + 1;
			for (const Code &c : f.domain->codes) {
				past = std::max(past, c.value + 1);
				std::string number = std::to_string(c.value);
				// A read-only code is a known value that may not be written, so it must get the
				// same refusal as an unknown number.
				std::string want = c.read_only ? refusal(f.name, domain_rule(*f.domain), number) : "";
				EXPECT_EQ(encode_field(*t, bytes.data(), f.name, number), want);
				if (!c.read_only) {
					ASSERT_EQ(encode_field(*t, bytes.data(), f.name, c.name), "");
					// Reads the field's own offset and width back, so a code that was accepted but
					// stored as another value shows.
					EXPECT_EQ(int64_t(load_uint(bytes.data() + f.offset, f.size)), c.value) << c.name;
				}
			}
			std::string outside = std::to_string(past);
			EXPECT_EQ(encode_field(*t, bytes.data(), f.name, outside),
				  refusal(f.name, domain_rule(*f.domain), outside));
			EXPECT_EQ(encode_field(*t, bytes.data(), f.name, "nonsense"),
				  refusal(f.name, domain_rule(*f.domain), "nonsense"));
		}
	}
}

// The same for every argument with a domain, in every operation's row.
TEST(Catalog, EveryArgumentIsCheckedAgainstItsOwnDomain)
{
	for (const Op &op : catalog())
		for (const Param &p : op.params) {
			// Arguments of other kinds, and integers without a domain, have no rule to test here.
			if (p.kind != ParamKind::Int || !p.domain)
				continue;
			SCOPED_TRACE(std::string(op.name) + " " + p.name);
			for (const Code &c : p.domain->codes) {
				uint64_t v = 0;
				// The reason must be empty exactly when the code is writable, so this one check
				// covers both acceptance and refusal.
				EXPECT_EQ(parse_value(std::to_string(c.value), p.c_size, p.c_signed, p.domain, v).empty(),
					  !c.read_only);
				if (!c.read_only) {
					EXPECT_EQ(parse_value(c.name, p.c_size, p.c_signed, p.domain, v), "");
				}
			}
			uint64_t v = 0;
			int64_t past = p.domain->max + 1;
			for (const Code &c : p.domain->codes)
				past = std::max(past, c.value + 1);
			// parse_value returns the bare rule; unlike encode_field it adds neither a name nor
			// the value.
			EXPECT_EQ(parse_value(std::to_string(past), p.c_size, p.c_signed, p.domain, v), domain_rule(*p.domain));
			// A domain without codes is a plain range, and both of its ends belong to it.
			if (p.domain->codes.empty()) {
				EXPECT_EQ(parse_value(std::to_string(p.domain->min), p.c_size, p.c_signed, p.domain, v), "");
				EXPECT_EQ(parse_value(std::to_string(p.domain->max), p.c_size, p.c_signed, p.domain, v), "");
			}
		}
}

TEST(Text, DidYouMeanSuggestsOnlyCloseNames)
{
	std::vector<std::string> ops;
	for (const Op &op : catalog())
		ops.push_back(op.name);
	// The accepted misspellings are each one edit away: a missing letter here and in
	// "set_sid_cfg", a wrong character in "lan-wan".
	EXPECT_EQ(closest("get_wlan_cf", ops), "get_wlan_cfg");
	EXPECT_EQ(closest("set_sid_cfg", ops), "set_ssid_cfg");
	EXPECT_EQ(closest("lan-wan", family_names()), "lan_wan");
	EXPECT_EQ(closest("frobnicate", ops), "");
	EXPECT_EQ(did_you_mean("chanel", {"channel", "band"}), " (did you mean 'channel'?)");
	// With no close name the result is empty, so a caller can append it to a message without a
	// test.
	EXPECT_EQ(did_you_mean("x", {"channel"}), "");
}

// Caught library output: -v drops the debug lines, every line ends in a
// line end, even the last one that had none.
TEST(Traces, CaughtLinesAreFilteredAndEachEndsItsLine)
{
	// Four lines: a plain one, a tagged debug line, a Router_ubus line that also counts as debug,
	// and a last one without a line end.
	const std::string caught = "pelorix_init nothing todo\n[ DEBUG ][ f:1 ] cmd\nRouter_ubus(1357)-<x>\nget ubus id error";
	EXPECT_EQ(shown_traces(caught, Verbosity::quiet), "");
	EXPECT_EQ(shown_traces(caught, Verbosity::traces), "pelorix_init nothing todo\nget ubus id error\n");
	EXPECT_EQ(shown_traces(caught, Verbosity::all),
		  "pelorix_init nothing todo\n[ DEBUG ][ f:1 ] cmd\nRouter_ubus(1357)-<x>\nget ubus id error\n");
	// Nothing caught must stay nothing, not become a lone line end.
	EXPECT_EQ(shown_traces("", Verbosity::all), "");
}

// A packed record with fields at odd offsets decodes from those offsets.
TEST(Record, PackedFieldsDecodeAtTheirOffsets)
{
	WanConfig w{};
	w.wan_index = 1;
	w.mtu = 1492;
	const unsigned char mac[6] = {0x0a, 0x7c, 0x19, 0x4e, 0x20, 0x00};
	std::memcpy(w.mac, mac, 6);
	std::strcpy(w.pppoe_user, "user@isp");
	w.ipaddr = 0x0100000a; // 10.0.0.1 in network order on a little-endian host
	w.conn_num = 65535;
	Value v = decode_record(records::wan_config, reinterpret_cast<unsigned char *>(&w), {});
	EXPECT_EQ(v.member("wan_index")->u, 1u);
	EXPECT_EQ(v.member("mtu")->u, 1492u);
	EXPECT_EQ(v.member("mac")->text, "0a:7c:19:4e:20:00");
	EXPECT_EQ(v.member("pppoe_user")->text, "user@isp");
	EXPECT_EQ(v.member("ipaddr")->text, "10.0.0.1");
	EXPECT_EQ(v.member("conn_num")->u, 65535u);
	// Each field gives exactly one member, so none is dropped or added.
	EXPECT_EQ(v.members.size(), records::wan_config.fields.size());
}

TEST(Record, FieldsEncodeFromText)
{
	WanConfig w{};
	auto *b = reinterpret_cast<unsigned char *>(&w);
	const RecordType &t = records::wan_config;
	EXPECT_EQ(encode_field(t, b, "mtu", "1500"), "");
	EXPECT_EQ(encode_field(t, b, "mac", "aa:bb:cc:dd:ee:ff"), "");
	EXPECT_EQ(encode_field(t, b, "gateway", "10.1.2.3"), "");
	// 63 letters fit and 64 are refused below, which leaves room for the closing NUL.
	EXPECT_EQ(encode_field(t, b, "pppoe_user", std::string(63, 'u')), "");
	EXPECT_EQ(w.mtu, 1500);
	EXPECT_EQ(w.mac[0], 0xaa);
	EXPECT_EQ(w.mac[5], 0xff);
	EXPECT_EQ(ipv4_text(w.gateway), "10.1.2.3");
	EXPECT_EQ(std::strlen(w.pppoe_user), 63u);

	// One past the largest 16-bit value; it must be refused, not wrapped to 0.
	EXPECT_NE(encode_field(t, b, "mtu", "65536"), "");
	EXPECT_NE(encode_field(t, b, "pppoe_user", std::string(64, 'u')), "");
	EXPECT_NE(encode_field(t, b, "nosuch", "1"), "");
	EXPECT_NE(encode_field(t, b, "mac", "aa:bb"), "");
}

TEST(Record, TextWithoutNulStaysInItsField)
{
	MemCfg m;
	// Leaves no NUL anywhere in the record, so only the field's width of 16 can end the text.
	std::memset(&m, 'x', sizeof m);
	m.size = 64;
	Value v = decode_record(records::mem_cfg, reinterpret_cast<unsigned char *>(&m), {});
	EXPECT_EQ(v.member("vendor")->text, std::string(16, 'x'));
}

TEST(Output, JsonKeepsAll64Bits)
{
	Value v = Value::object();
	// Both extremes must print digit for digit. A double would round UINT64_MAX up to
	// 18446744073709551616, and the magnitude of INT64_MIN does not fit in an int64_t.
	v.add("big", Value::of_unsigned(UINT64_MAX));
	v.add("neg", Value::of_signed(INT64_MIN));
	v.add("text", Value::of_text("a\"b"));
	v.add("none", Value{});
	EXPECT_EQ(to_json(v),
		  "{\"big\":18446744073709551615,\"neg\":-9223372036854775808,\"text\":\"a\\\"b\",\"none\":null}");
}

TEST(Output, TableShowsControlBytesEscaped)
{
	Value v = Value::object();
	v.add("operation", Value::of_text("op"));
	v.add("status", Value::of_unsigned(0));
	// ESC [2J clears a terminal, so the escape byte must come out as the visible text \x1b.
	v.add("ssid", Value::of_text("evil\x1b[2Jname"));
	v.add("empty", Value::of_text(""));
	std::string t = to_table(v);
	// The first plain member after operation shares the heading line and does not widen the name
	// column: the padding follows "empty", not the longer "status".
	EXPECT_EQ(t, "op: status 0\n  ssid   evil\\x1b[2Jname\n  empty  \"\"\n");
}

// Bytes that are not UTF-8 (a GB2312 name the library did not convert)
// keep JSON valid, travel losslessly in the hex twin, and show as escapes
// in the table. A text that is UTF-8 gets no twin.
TEST(Output, StrayBytesStayVisibleAndJsonStaysUtf8AndLossless)
{
	Value v = Value::object();
	v.add("operation", Value::of_text("op"));
	v.add("ssid", Value::of_text("\xbf\xa7ok\xe5\x92\x96"));
	v.add("name", Value::of_text("ok\xe5\x92\x96"));
	v.add("cut", Value::of_text("ok\xe5\x92")); // a character cut short
	// Each stray byte becomes its own U+FFFD (ef bf bd), so the cut character's e5 92 gives two.
	// The twin follows its member directly and holds the whole text in hex, valid bytes included.
	EXPECT_EQ(to_json(v), "{\"operation\":\"op\",\"ssid\":\"\xef\xbf\xbd\xef\xbf\xbdok\xe5\x92\x96\","
			      "\"ssid_hex\":\"bfa76f6be59296\",\"name\":\"ok\xe5\x92\x96\","
			      "\"cut\":\"ok\xef\xbf\xbd\xef\xbf\xbd\",\"cut_hex\":\"6f6be592\"}");
	EXPECT_EQ(to_table(v), "op: ssid \\xbf\\xa7ok\xe5\x92\x96\n  name  ok\xe5\x92\x96\n  cut   ok\\xe5\\x92\n");
}

// Chinese characters take two columns, so the next column still lines up.
TEST(Output, ColumnsLineUpAroundWideCharacters)
{
	Value list = Value::array();
	for (const char *ssid : {"\xe5\x92\x96\xe5\x95\xa1", "abcd"}) { // two hanzi, four letters
		Value row = Value::object();
		row.add("ssid", Value::of_text(ssid));
		row.add("ch", Value::of_unsigned(6));
		list.push(std::move(row));
	}
	Value v = Value::object();
	v.add("operation", Value::of_text("scan"));
	v.add("aps", std::move(list));
	// The two hanzi take 6 bytes but 4 columns, as wide as "abcd", so both rows get the same two
	// spaces. Padding by bytes would push the second row's number out of line.
	EXPECT_EQ(to_table(v), "scan:\n  aps: 2 items\n    ssid  ch\n    \xe5\x92\x96\xe5\x95\xa1  6\n    abcd  6\n");
}

} // namespace
