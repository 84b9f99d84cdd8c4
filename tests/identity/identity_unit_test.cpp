// Identity family pieces that need no daemon: the plug-in configuration,
// the version text and build date, CPU and memory use, the display name.
#include "pelorix.h"

#include "api/identity.h"

#include "support/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/sysinfo.h>

namespace fs = std::filesystem;

namespace {

// A fixture root of its own, handed to the library through PELORIX_ROOT.
class Root : public testing::Test {
protected:
	void put(const std::string &path, const std::string &content) { fixture_.put(path, content); }

	// gtest makes a new fixture object for each test, so files put by one test are not there for
	// the next.
	sim::FixtureRoot fixture_;
};

using PluginConf = Root;

TEST_F(PluginConf, FindsValuesBySubstringRules)
{
	// Section and key match as substrings, so [DevExtra] serves for Dev and MYPIN for PIN. The
	// last value that is not empty wins. The search ends at the next header or at a key line
	// without =, which is why PIN=3 after a bare PIN is not found. Spaces after = are dropped but
	// a tab is kept.
	const struct {
		const char *why, *file, *section, *key;
		// Characters of the value without the NUL: dest needs max + 1 bytes.
		uint32_t max;
		const char *want; // null: destination untouched
	} cases[] = {
		{"plain", "[Dev]\nPIN = 38172946\n", "Dev", "PIN", 12, "38172946"},
		{"header containing the section", "[DevExtra]\nPIN=1\n", "Dev", "PIN", 12, "1"},
		{"trailing blanks dropped", "[Dev]\nPIN=  abc \t\r\n", "Dev", "PIN", 12, "abc"},
		{"tab after = kept", "[Dev]\nPIN=\tabc\n", "Dev", "PIN", 12, "\tabc"},
		{"key inside a longer key", "[Dev]\nMYPIN=5\n", "Dev", "PIN", 12, "5"},
		{"later line wins", "[Dev]\nPIN=1\nPIN=2\n", "Dev", "PIN", 12, "2"},
		{"empty value keeps the earlier", "[Dev]\nPIN=1\nPIN=  \n", "Dev", "PIN", 12, "1"},
		{"value holding =", "[Dev]\nPIN=a=b\n", "Dev", "PIN", 12, "a=b"},
		{"no line end at the end", "[Dev]\nPIN=42", "Dev", "PIN", 12, "42"},
		{"comments skipped", "[Dev]\n  # PIN=7\n\t#[Other]\nPIN=8\n", "Dev", "PIN", 12, "8"},
		{"cut to max", "[Dev]\nPIN=12345678901234567890\n", "Dev", "PIN", 4, "1234"},
		{"key line without = ends", "[Dev]\nPIN\nPIN=3\n", "Dev", "PIN", 12, nullptr},
		{"next header ends", "[Dev]\n[Other]\nPIN=4\n", "Dev", "PIN", 12, nullptr},
		{"other section only", "[Platform]\nPIN=9\n", "Dev", "PIN", 12, nullptr},
		{"before any section", "PIN=1\n[Dev]\n", "Dev", "PIN", 12, nullptr},
		{"absent key", "[Dev]\nModel=KV5093\n", "Dev", "PIN", 12, nullptr},
		{"empty file", "", "Dev", "PIN", 12, nullptr},
		{"second section", "[Dev]\nPIN=1\n[Platform]\nPort = 8443\n", "Platform", "Port", 12, "8443"},
	};
	for (const auto &c : cases) {
		put("/dralo/pelorix/plug.conf", c.file);
		char dest[32];
		std::fill(std::begin(dest), std::end(dest), 'x');
		// The result is 0 whether or not the key was found; an absent key shows only in a
		// destination left as it was.
		EXPECT_EQ(get_plugin_conf(c.section, c.key, dest, c.max), 0) << c.why;
		std::string got(dest, sizeof(dest));
		if (!c.want) {
			EXPECT_EQ(got, std::string(sizeof(dest), 'x')) << c.why;
			continue;
		}
		size_t n = std::strlen(c.want);
		// The comparison takes in the NUL at n, and the next one checks that the rest is
		// untouched: cut to 4, the value and its NUL fill five bytes and 27 keep their x.
		EXPECT_EQ(got.substr(0, n + 1), std::string(c.want) + '\0') << c.why;
		EXPECT_EQ(got.substr(n + 1), std::string(sizeof(dest) - n - 1, 'x')) << c.why;
	}
}

TEST_F(PluginConf, MissingFileFails)
{
	char dest[8] = "keep";
	testing::internal::CaptureStderr();
	EXPECT_EQ(get_plugin_conf("Dev", "PIN", dest, 4), PELORIX_FAIL);
	// The whole message is compared, including the root before the path and the lack of a line
	// end.
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
		  "[ ERROR ][ get_plugin_conf:3937 ] Can not fopen(\"" + fixture_.path() +
			  "/dralo/pelorix/plug.conf\").");
	// A caller can put a default in dest beforehand: a failed read leaves it there.
	EXPECT_STREQ(dest, "keep");
	EXPECT_EQ(get_plugin_conf(nullptr, "PIN", dest, 4), PELORIX_FAIL);
	EXPECT_EQ(get_plugin_conf("Dev", nullptr, dest, 4), PELORIX_FAIL);
	EXPECT_EQ(get_plugin_conf("Dev", "PIN", nullptr, 4), PELORIX_FAIL);
}

TEST_F(PluginConf, PinKeepsTwelveCharacters)
{
	put("/dralo/pelorix/plug.conf", "[Dev]\nPIN = 12345678901234567890\n");
	char pin[16];
	std::fill(std::begin(pin), std::end(pin), 'x');
	EXPECT_EQ(get_router_pin(pin), PELORIX_OK);
	// Twelve digits, the NUL at 12 and an untouched x at 13 make the 14 bytes; the length is given
	// because the literal holds a NUL.
	EXPECT_EQ(std::string(pin, 14), std::string("123456789012\0x", 14));
	EXPECT_EQ(get_router_pin(nullptr), PELORIX_FAIL);

	fs::remove(fixture_.path() + "/dralo/pelorix/plug.conf");
	testing::internal::CaptureStderr();
	// get_router_pin does not pass on the failure of get_plugin_conf: without the file it still
	// returns PELORIX_OK.
	EXPECT_EQ(get_router_pin(pin), PELORIX_OK);
	testing::internal::GetCapturedStderr();
}

TEST(VersionText, CutsAndAddsTheSuffix)
{
	const std::string long70(70, 'v');
	const std::string long57(57, 'v');
	const struct {
		// The version ends at the first blank or line end and then gets _cn. At most 59 characters
		// fit before the NUL: 57 leave room for only "_c", and 70 are cut with no suffix at all.
		std::string line, want;
	} cases[] = {
		{"V1.2.7.3215 -- Mon Dec 20 10:12:44 CST 2021\n", "V1.2.7.3215_cn"},
		{"V1.0\n", "V1.0_cn"},
		{"V1.0\r\n", "V1.0_cn"},
		{"V1.0", "V1.0_cn"},
		{"V1.0 --\n", "V1.0_cn"},
		{"", "_cn"},
		{"\n", "_cn"},
		{long57 + "\n", long57 + "_c"},
		{long70 + "\n", long70.substr(0, 59)},
	};
	for (const auto &c : cases) {
		// Four bytes more than the field, so that a write past its end meets an x.
		char version[PELORIX_VERSION_SIZE + 4];
		std::fill(std::begin(version), std::end(version), 'x');
		version_from_line(c.line.c_str(), version);
		EXPECT_EQ(std::string(version), c.want) << c.line;
		EXPECT_EQ(version[PELORIX_VERSION_SIZE], 'x') << c.line;
	}
}

TEST(BuildDate, SplitsIntoFourBytes)
{
	// The dates have the form of __DATE__, in which a day below ten is padded with a space. 2021
	// is split into 20 and 21; a month name that is not known gives 0 and the rest is still read.
	const struct {
		const char *date;
		uint8_t century, year, month, day;
	} cases[] = {
		{"Dec 22 2021", 20, 21, 12, 22},
		{"Jan  2 2000", 20, 0, 1, 2},
		{"Sep 30 1999", 19, 99, 9, 30},
		{"May 07 2024", 20, 24, 5, 7},
		{"Xyz 5 2024", 20, 24, 0, 5},
	};
	for (const auto &c : cases) {
		RouterVersion v = {};
		build_date_fill(c.date, v);
		EXPECT_EQ(v.build_century, c.century) << c.date;
		EXPECT_EQ(v.build_year, c.year) << c.date;
		EXPECT_EQ(v.build_month, c.month) << c.date;
		EXPECT_EQ(v.build_day, c.day) << c.date;
	}
}

using RouterVersionFile = Root;

TEST_F(RouterVersionFile, ReadsTheFirstLineAndTheBuildDate)
{
	RouterVersion want = {};
	// The expected date comes from the library's own build date, so the test holds on whatever day
	// it is built. The bounds below catch a date that was not parsed, whose month would be 0.
	build_date_fill(build_date(), want);
	EXPECT_GE(want.build_century, 20);
	EXPECT_GE(want.build_month, 1);
	EXPECT_LE(want.build_month, 12);

	put("/etc/zk_version.conf", "V1.2.7.3215 -- Mon Dec 20 2021\nsecond line\n");
	RouterVersion v;
	std::memset(&v, 0xEE, sizeof(v));
	testing::internal::CaptureStdout();
	EXPECT_EQ(get_router_version(&v), PELORIX_OK);
	std::string out = testing::internal::GetCapturedStdout();
	EXPECT_STREQ(v.version, "V1.2.7.3215_cn");
	EXPECT_EQ(v.build_century, want.build_century);
	EXPECT_EQ(v.build_year, want.build_year);
	EXPECT_EQ(v.build_month, want.build_month);
	EXPECT_EQ(v.build_day, want.build_day);
	char line[160];
	std::snprintf(line, sizeof(line), "[ DEBUG ][ get_router_version:382 ] ver : V1.2.7.3215_cn, %d %d %d %d\n",
		      want.build_century, want.build_year, want.build_month, want.build_day);
	EXPECT_EQ(out, line);

	// An empty file is not a missing one: the version is replaced by the bare suffix.
	put("/etc/zk_version.conf", "");
	testing::internal::CaptureStdout();
	EXPECT_EQ(get_router_version(&v), PELORIX_OK);
	testing::internal::GetCapturedStdout();
	EXPECT_STREQ(v.version, "_cn");

	// With no file the version field is not written at all, yet the build date is filled in and
	// the call succeeds.
	fs::remove(fixture_.path() + "/etc/zk_version.conf");
	std::memset(&v, 0xEE, sizeof(v));
	testing::internal::CaptureStdout();
	EXPECT_EQ(get_router_version(&v), PELORIX_OK);
	testing::internal::GetCapturedStdout();
	EXPECT_EQ(std::string(v.version, sizeof(v.version)), std::string(sizeof(v.version), '\xEE'));
	EXPECT_EQ(v.build_day, want.build_day);

	EXPECT_EQ(get_router_version(nullptr), PELORIX_FAIL);
}

// With the file missing the caller's version is traced as it stands, and it
// need not end in a NUL: the trace stops at the field's end.
TEST_F(RouterVersionFile, UnterminatedVersionIsTracedWithinItsField)
{
	// Removing a file that is not there is no error, so this holds whatever the root starts with.
	fs::remove(fixture_.path() + "/etc/zk_version.conf");
	RouterVersion v;
	std::memset(v.version, 'v', sizeof(v.version));
	testing::internal::CaptureStdout();
	EXPECT_EQ(get_router_version(&v), PELORIX_OK);
	std::string out = testing::internal::GetCapturedStdout();
	// Built after the call, because build_century is set only by it. The ", " right after the last
	// v shows that the trace did not run on into the next field.
	std::string want = "[ DEBUG ][ get_router_version:382 ] ver : " +
			   std::string(sizeof(v.version), 'v') + ", " +
			   std::to_string(v.build_century) + " ";
	EXPECT_EQ(out.substr(0, want.size()), want);
}

TEST(CpuUse, BusyShareBetweenSamples)
{
	// The share is the time not idle over all the time between a and b, truncated: 3 ticks with 1
	// idle give 200 / 3 = 66. The differences are taken in 32 bits, so a wrapped counter still
	// works: 0x50 - 0xFFFFFFF0 = 96, of which 48 are idle, gives 50.
	const struct {
		CpuTimes a, b;
		uint16_t want;
	} cases[] = {
		{{1000, 500}, {1000, 500}, 0},          // no time passed
		{{1000, 500}, {1100, 500}, 100},        // no idle time
		{{1000, 500}, {1100, 600}, 0},          // all idle
		{{1000, 500}, {1100, 550}, 50},
		{{1000, 500}, {1003, 501}, 66},         // truncated
		{{0xFFFFFFF0u, 10}, {0x50, 58}, 50},    // total wrapped
		{{1000, 500}, {1010, 530}, 0},          // idle ran ahead of the total
		{{1000, 500}, {1010, 400}, 0},          // idle went back: no share to trust
	};
	for (const auto &c : cases) {
		testing::internal::CaptureStdout();
		EXPECT_EQ(cpu_use_between(c.a, c.b), c.want) << c.b.total << "/" << c.b.idle;
		testing::internal::GetCapturedStdout();
	}
}

using ProcStat = Root;

TEST_F(ProcStat, SumsTheFirstNineColumns)
{
	// Columns 1 to 9 add up to 45 and the tenth is left out. Idle is the fourth column, or 0 when
	// the line is shorter. Values are kept to 32 bits: 4294967297 is 2^32 + 1 and counts as 1, so
	// that total is 2.
	const struct {
		const char *file;
		int rc;
		uint32_t total, idle;
	} cases[] = {
		{"cpu  1 2 3 4 5 6 7 8 9 10\ncpu0 1 1 1 1\n", 0, 45, 4},
		{"cpu 5 6\n", 0, 11, 0},
		{"cpu 4294967297 0 0 1\n", 0, 2, 1},
		{"", -1, 0, 0},
	};
	for (const auto &c : cases) {
		put("/proc/stat", c.file);
		CpuTimes t = {};
		EXPECT_EQ(get_total_cpu_time(t), c.rc) << c.file;
		EXPECT_EQ(t.total, c.total) << c.file;
		EXPECT_EQ(t.idle, c.idle) << c.file;
	}
}

TEST_F(ProcStat, UnchangedOrMissingCountersGiveZero)
{
	// The file stays the same between the two samples, so both differences are 0 and the result is
	// 0 without a division.
	put("/proc/stat", "cpu  48213 0 31577 1620412 2240 0 3915 0 0 0\n");
	testing::internal::CaptureStdout();
	EXPECT_EQ(get_cpu_use(), 0);
	EXPECT_EQ(testing::internal::GetCapturedStdout(),
		  "[ DEBUG ][ get_cpu_use:1075 ] total : 0, idle : 0\n");

	fs::remove(fixture_.path() + "/proc/stat");
	testing::internal::CaptureStderr();
	// Missing counters also read as 0, the same as an idle processor; only the message on stderr
	// tells them apart.
	EXPECT_EQ(get_cpu_use(), 0);
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
		  "[ ERROR ][ get_total_cpu_time:1037 ] Open /proc/stat");
}

TEST(MemUse, PercentOfTotal)
{
	// Percentages are truncated: 66 used of 99 is 66.7 and gives 66, and 300000000 used of
	// 536870912 is 55.9 and gives 55.
	const struct {
		unsigned long total, free;
		uint16_t want;
	} cases[] = {
		{0, 0, 0},
		{50, 0, 100},      // below 100: no division by zero
		{99, 33, 66},
		{150, 0, 100},     // never above 100
		{1000, 250, 75},
		{536870912, 236870912, 55},
	};
	for (const auto &c : cases) {
		testing::internal::CaptureStdout();
		EXPECT_EQ(mem_use_percent(c.total, c.free), c.want) << c.total << "/" << c.free;
		testing::internal::GetCapturedStdout();
	}
	testing::internal::CaptureStdout();
	uint16_t use = get_mem_use();
	std::string out = testing::internal::GetCapturedStdout();
	// The machine's real figures are not known here, so only the range and the start of the trace
	// are checked.
	EXPECT_LE(use, 100);
	EXPECT_EQ(out.rfind("[ DEBUG ][ get_mem_use:1094 ] totalram : ", 0), 0u) << out;
}

TEST(MemCfg, SizeInMegabytesAndVendor)
{
	MemCfg cfg;
	std::memset(&cfg, 0xEE, sizeof(cfg));
	ASSERT_EQ(get_mem_cfg(&cfg), PELORIX_OK);
	struct sysinfo si = {};
	ASSERT_EQ(sysinfo(&si), 0);
	// Megabytes are millions of bytes, so 536870912 bytes would be 536 and not 512. The product is
	// taken in 64 bits because it can outgrow a 32-bit unsigned long.
	EXPECT_EQ(cfg.size, static_cast<uint32_t>(uint64_t(si.totalram) * si.mem_unit / 1000000));
	// The vendor field is padded with NULs to its 16 bytes; any byte not written would still be
	// 0xEE.
	EXPECT_EQ(std::string(cfg.vendor, sizeof(cfg.vendor)), std::string("winbond", 7) + std::string(9, '\0'));
	EXPECT_EQ(get_mem_cfg(nullptr), PELORIX_FAIL);
}

TEST(DisplayName, SetAndGetCutToTheirBuffers)
{
	char out[40];
	std::fill(std::begin(out), std::end(out), 'x');
	EXPECT_EQ(get_name(out), PELORIX_OK);
	// get_name fills 32 bytes whatever the length: six characters and 26 NULs, with out[32] left
	// alone.
	EXPECT_EQ(std::string(out, 32), std::string("KV5093") + std::string(26, '\0'));
	EXPECT_EQ(out[32], 'x');

	// An empty name and a null pointer give different errors, and both leave the stored name as it
	// was.
	EXPECT_EQ(set_name(""), PELORIX_REFUSED);
	EXPECT_EQ(set_name(nullptr), PELORIX_FAIL);
	get_name(out);
	EXPECT_STREQ(out, "KV5093");

	// The store holds more than get_name returns: 40 characters are kept whole but come back as 31
	// and a NUL.
	const std::string forty(40, 'n');
	EXPECT_EQ(set_name(forty.c_str()), PELORIX_OK);
	std::fill(std::begin(out), std::end(out), 'x');
	get_name(out);
	EXPECT_EQ(std::string(out, 32), std::string(31, 'n') + '\0');
	EXPECT_EQ(out[32], 'x');
	EXPECT_EQ(std::string(g_route_name), forty);

	// The store itself holds 63 characters and a NUL, so 70 are cut.
	const std::string seventy(70, 'm');
	EXPECT_EQ(set_name(seventy.c_str()), PELORIX_OK);
	EXPECT_EQ(std::string(g_route_name, sizeof(g_route_name)), std::string(63, 'm') + '\0');

	// A short name after a long one must clear the whole tail: 62 NULs follow "ab" and none of the
	// 63 m's remains.
	EXPECT_EQ(set_name("ab"), PELORIX_OK);
	EXPECT_EQ(std::string(g_route_name, sizeof(g_route_name)), "ab" + std::string(62, '\0'));
	EXPECT_EQ(get_name(nullptr), PELORIX_FAIL);
	// The name is global to the process, and this test itself begins by expecting the default, so
	// it is put back for a repeated run.
	set_name(PELORIX_ROUTE_NAME_DEFAULT);
}

TEST(FixedAnswers, AreWhatTheHostExpects)
{
	char cpu[16];
	std::fill(std::begin(cpu), std::end(cpu), 'x');
	EXPECT_EQ(get_cpu_cfg(cpu), PELORIX_OK);
	// Seven characters, the NUL and an untouched x: unlike get_name, this getter does not pad.
	EXPECT_EQ(std::string(cpu, 9), std::string("BCM6755\0x", 9));
	EXPECT_EQ(get_cpu_cfg(nullptr), PELORIX_FAIL);
	EXPECT_EQ(get_router_is_plug(), 0);
	EXPECT_EQ(get_router_support_ipv6(), 1);
	EXPECT_EQ(set_mem_config(), PELORIX_OK);
	EXPECT_EQ(tc_handle(), PELORIX_OK);
	EXPECT_EQ(tpi_tc_enable(), PELORIX_OK);
	EXPECT_EQ(tc_rule_handle(), PELORIX_OK);
	EXPECT_GT(get_duration_time(), 0);

	testing::internal::CaptureStdout();
	EXPECT_GE(pelorix_init(), 0);
	pelorix_fini();
	// The exact match also shows that pelorix_fini prints nothing to stdout.
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "pelorix_init nothing todo\n");
}

} // namespace
