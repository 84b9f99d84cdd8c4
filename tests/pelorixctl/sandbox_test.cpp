// pelorixctl end to end: the real tool and the real library in the
// sandbox, against the simulated daemon and the fake kernel side.
#include "op.h"
#include "run_ctl.h"

#include "support/fake_dir.h"
#include "support/sim.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

using ctltest::golden;
using ctltest::run_ctl;
using Args = std::vector<std::string>;

class Ctl : public testing::Test {
protected:
	void SetUp() override { sim::reset(); }
};

// Reading operations print the fixture's values, every field by name.
TEST_F(Ctl, ReadingOperationsMatchTheirGoldenJson)
{
	const struct {
		Args args;
		const char *file;
	} cases[] = {
		{{"get_router_sn", "+", "get_router_vender", "+", "get_router_model", "+", "get_router_mac"},
		 "identity.jsonl"},
		{{"get_wan_cfg", "1", "+", "get_lan_cfg", "+", "get_dns"}, "lan_wan.jsonl"},
	};
	for (const auto &c : cases) {
		ctltest::Run r = run_ctl([&] {
			Args a = {"--json", "-q"};
			a.insert(a.end(), c.args.begin(), c.args.end());
			return a;
		}());
		EXPECT_EQ(r.exit_code, 0) << c.file << "\n" << r.err;
		EXPECT_EQ(r.out, golden(c.file)) << c.file;
	}
}

TEST_F(Ctl, SecretsAreHiddenUnlessAskedFor)
{
	ctltest::Run hidden = run_ctl({"--json", "-q", "get_router_pppoe_conf"});
	EXPECT_EQ(hidden.out, "{\"operation\":\"get_router_pppoe_conf\",\"status\":0,\"user\":\"kv731@isp\","
			      "\"password\":\"********\"}\n");
	ctltest::Run shown = run_ctl({"--json", "-q", "--show-secrets", "get_router_pppoe_conf"});
	EXPECT_EQ(shown.out, "{\"operation\":\"get_router_pppoe_conf\",\"status\":0,\"user\":\"kv731@isp\","
			     "\"password\":\"Wq7pd3xLm\"}\n");
}

TEST_F(Ctl, WriteThenReadShowsTheChange)
{
	ctltest::Run set = run_ctl({"--json", "-q", "set_dns", "9.9.9.9", "1.0.0.1"});
	ASSERT_EQ(set.exit_code, 0) << set.err;
	EXPECT_EQ(set.out, "{\"operation\":\"set_dns\",\"status\":0}\n");
	std::vector<sim::Request> sent = sim::requests("dralod.vorna.mf", "set_wancfg");
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0].fields, (std::vector<sim::Field>{{"dns1", "STRING", "9.9.9.9"},
							     {"dns2", "STRING", "1.0.0.1"}}));

	ctltest::Run get = run_ctl({"--json", "-q", "get_dns"});
	EXPECT_EQ(get.out, "{\"operation\":\"get_dns\",\"status\":0,\"primary\":\"9.9.9.9\","
			   "\"secondary\":\"1.0.0.1\"}\n");
}

// State the library keeps in memory lasts across calls joined by "+".
TEST_F(Ctl, CallsJoinedByPlusShareOneLibrary)
{
	ctltest::Run r = run_ctl({"--json", "-q", "set_name", "Lab router", "+", "get_name"});
	EXPECT_EQ(r.exit_code, 0) << r.err;
	EXPECT_EQ(r.out, "{\"operation\":\"set_name\",\"status\":0}\n"
			 "{\"operation\":\"get_name\",\"status\":0,\"name\":\"Lab router\"}\n");
}

TEST_F(Ctl, MacFilterReachesTheKernelModule)
{
	ctltest::Run r = run_ctl({"-q", "macfilter_clear_node", "+", "macfilter_add_nodes", "5e:11:a0:3b:7c:02",
				  "7A-0B-33-C1-D2-E4", "+", "macfilter_enable", "2"});
	ASSERT_EQ(r.exit_code, 0) << r.err;
	EXPECT_EQ(sim::read_fake_lines("macfilter.state"),
		  (std::vector<std::string>{"enabled 1", "mode 2", "node 5e:11:a0:3b:7c:02",
					    "node 7a:0b:33:c1:d2:e4"}));
}

// The library's own trace lines stay off standard output.
TEST_F(Ctl, LibraryTracesGoToStandardError)
{
	ctltest::Run r = run_ctl({"--json", "get_lan_cfg"});
	EXPECT_EQ(r.exit_code, 0);
	EXPECT_EQ(r.out.find("DEBUG"), std::string::npos) << r.out;
	EXPECT_NE(r.err.find("pelorix_init"), std::string::npos) << r.err;
}

TEST_F(Ctl, AFailedOperationPrintsItsStatusAndExitsWithOne)
{
	ctltest::Run r = run_ctl({"--json", "-q", "get_wan_cfg", "2"});
	EXPECT_EQ(r.exit_code, 1);
	EXPECT_EQ(r.out, "{\"operation\":\"get_wan_cfg\",\"status\":3}\n");
}

TEST_F(Ctl, BadCommandLinesAreRefusedBeforeAnyCall)
{
	const struct {
		Args args;
		const char *message;
	} cases[] = {
		{{"no_such_operation"}, "unknown operation 'no_such_operation'"},
		{{"get_wan_cfg"}, "get_wan_cfg: missing WAN_INDEX"},
		{{"get_wan_cfg", "1", "2"}, "get_wan_cfg: unexpected argument '2'"},
		{{"get_wan_cfg", "one"}, "WAN_INDEX: 'one' is not a number"},
		{{"get_wan_cfg", "-1"}, "'-1' is out of range 0..4294967295"},
		{{"macfilter_add_nodes", "00:11:22:33:44"}, "'00:11:22:33:44' is not a MAC address"},
		{{"set_dns", "9.9.9", "1.1.1.1"}, "'9.9.9' is not an IPv4 address"},
		{{"already_running", "pelorixctl"}, "already_running changes a real router for good; add --yes"},
		{{"get_router_sn", "+"}, "an empty call around '+'"},
		{{"--frobnicate", "get_router_sn"}, "unknown option '--frobnicate'"},
		// A bad second call stops the first from running too.
		{{"set_name", "changed", "+", "get_name", "extra"}, "get_name: unexpected argument 'extra'"},
	};
	for (const auto &c : cases) {
		ctltest::Run r = run_ctl(c.args);
		EXPECT_EQ(r.exit_code, 2) << c.message;
		EXPECT_EQ(r.out, "") << c.message;
		EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
	}
	EXPECT_TRUE(sim::requests().empty());
}

TEST_F(Ctl, MissingLibraryExitsWithThree)
{
	ctltest::Run r = run_ctl({"--lib", "/nonexistent/libpelorix.so", "get_router_sn"});
	EXPECT_EQ(r.exit_code, 3);
	EXPECT_NE(r.err.find("cannot load /nonexistent/libpelorix.so"), std::string::npos) << r.err;
}

// The tables name only what the library exports.
TEST(Catalog, EveryOperationIsExportedByTheLibrary)
{
	void *lib = dlopen(LIBPELORIX, RTLD_NOW | RTLD_LOCAL);
	ASSERT_NE(lib, nullptr) << dlerror();
	for (const ctl::Op &op : ctl::catalog())
		EXPECT_NE(dlsym(lib, op.name), nullptr) << op.name;
	dlclose(lib);
}

} // namespace
