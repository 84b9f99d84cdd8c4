// pelorixctl doctor against the simulated router: healthy, then with one
// fault at a time, each named alone.
#include "doctor_run.h"

#include "pelorix.h"

#include "bridge/requests.h"
#include "support/fake_dir.h"
#include "support/sim.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {

using ctltest::run_doctor;
using testing::ContainsRegex;
using Mismatches = std::vector<std::string>;

class Doctor : public testing::Test {
protected:
	void SetUp() override { sim::reset(); }
	// Resetting afterwards as well keeps an injected fault from reaching the next test, since
	// TearDown runs even after a fatal assertion.
	void TearDown() override { sim::reset(); }
};

const RequestShape &request_named(const char *name)
{
	for (const RequestShape &r : request_shapes)
		if (std::string(r.name) == name)
			return r;
	throw std::runtime_error(std::string("no request ") + name);
}

// A count of fields as the table words it.
std::string counted(size_t fields)
{
	return std::to_string(fields) + (fields == 1 ? " field" : " fields");
}

TEST_F(Doctor, HealthyRouterPassesAndIsLeftAsItWas)
{
	ctltest::DoctorRun d = run_doctor();
	EXPECT_EQ(d.run.exit_code, 0) << d.run.out << d.run.err;
	EXPECT_EQ(d.mismatches, Mismatches{});

	// Only the getters' own questions reached the daemon.
	const std::set<std::string> reads = {"get", "list", "protocol_switch", "protocol_account", "wancfg", "devcfg"};
	std::vector<sim::Request> asked = sim::requests();
	EXPECT_FALSE(asked.empty());
	for (const sim::Request &r : asked)
		EXPECT_TRUE(reads.count(r.method)) << r.object << " " << r.method;
	// Nothing went to the kernel module, and the driver was only read.
	EXPECT_EQ(sim::read_fake("netlink-30.log"), "");
	EXPECT_EQ(sim::read_fake("netlink-17.log"), "");
	for (const std::string &line : sim::read_fake_lines("wlan.log"))
		EXPECT_TRUE(line.find("SIOCGIWNAME") != std::string::npos || line.find("SIOCGIWPRIV") != std::string::npos)
			<< line;

	ctltest::Run table = ctltest::run_ctl({"doctor"});
	EXPECT_EQ(table.exit_code, 0);
	const ReplyShape &devinfo = *request_named("DevInfoGet").reply;
	EXPECT_THAT(table.out, ContainsRegex(R"(reply +dralod\.devinfo get +ok \()" +
					     counted(devinfo.policy.size() - size_t(std::popcount(devinfo.unkept))) +
					     R"( of DevInfoReply\))"));
	EXPECT_THAT(table.out, ContainsRegex(R"(method +dralod\.vorna\.mf set_protocol_switch )"
					     R"(\(TelnetSwitchSet\) +ok \()" +
					     counted(request_named("TelnetSwitchSet").fields.size()) + R"(\))"));
	EXPECT_THAT(table.out, ContainsRegex(R"(method +dralod\.laninfo\.1 set \(DeviceLimitsSet\) +ok \()" +
					     counted(request_named("DeviceLimitsSet").fields.size()) + R"(\))"));
}

// Every object of every request of the library is checked, writes included.
TEST_F(Doctor, ChecksEveryRequestOfTheLibrary)
{
	// One line is due per request and object, so a shape with three objects adds three. Requests
	// that share a method count separately, as the four shapes sent to dralod.laninfo.1 set do.
	size_t expected = 0;
	for (const RequestShape &r : request_shapes)
		expected += r.objects.size();
	ctltest::Run table = ctltest::run_ctl({"doctor"});
	size_t checked = 0;
	// In the loop, rfind with position 0 tests for a prefix. A row that failed lacks " ok (" and
	// goes uncounted, so the two totals then differ.
	std::istringstream lines(table.out);
	for (std::string line; std::getline(lines, line);)
		if (line.rfind("    method ", 0) == 0 && line.find(" ok (") != std::string::npos)
			checked++;
	EXPECT_EQ(checked, expected) << table.out;
}

TEST_F(Doctor, EachDaemonFaultIsNamedAlone)
{
	// Comparing the whole vector shows that a fault brings no follow-on findings. The last row
	// names four lines for one fault because four requests use the method dralod.laninfo.1 set,
	// each with its own shape.
	const struct {
		sim::Fault fault;
		Mismatches named;
	} cases[] = {
		{{.object = "dralod.devinfo", .method = "get", .kind = sim::FaultKind::Missing, .fields = {"sn"}},
		 {"reply dralod.devinfo get: dralod.devinfo.sn: missing"}},
		{{.object = "dralod.usb.samba", .method = "get", .kind = sim::FaultKind::WrongType, .fields = {"path"}},
		 {"reply dralod.usb.samba get: dralod.usb.samba.path: INT32, the library reads STRING"}},
		{{.object = "dralod.laninfo", .method = "list", .kind = sim::FaultKind::Missing, .fields = {"negorate"}},
		 {"reply dralod.laninfo list: dralod.laninfo[*].negorate: missing (5 of 5 entries)"}},
		{{.object = "dralod.wifi.blacklist", .method = "list", .kind = sim::FaultKind::NonTable},
		 {"reply dralod.wifi.blacklist list: dralod.wifi.blacklist[*]: STRING among the tables (1 of 3 entries)"}},
		{{.object = "dralod.ledswitch", .kind = sim::FaultKind::Absent}, {"object dralod.ledswitch: not found"}},
		{{.object = "dralod.vorna.mf", .method = "set_protocol_switch", .kind = sim::FaultKind::Unannounced},
		 {"method dralod.vorna.mf set_protocol_switch (TelnetSwitchSet): not in the object's signature"}},
		{{.object = "dralod.laninfo.1", .method = "set", .kind = sim::FaultKind::Unannounced},
		 {"method dralod.laninfo.1 set (DeviceAccessSet): not in the object's signature",
		  "method dralod.laninfo.1 set (DeviceUpLimitSet): not in the object's signature",
		  "method dralod.laninfo.1 set (DeviceDownLimitSet): not in the object's signature",
		  "method dralod.laninfo.1 set (DeviceLimitsSet): not in the object's signature"}},
	};
	for (const auto &c : cases) {
		// Clears the previous row's fault, which would otherwise add its own finding.
		sim::reset();
		sim::fault(c.fault);
		ctltest::DoctorRun d = run_doctor();
		EXPECT_EQ(d.run.exit_code, 1) << c.fault.object;
		EXPECT_EQ(d.mismatches, c.named) << c.fault.object;
	}
}

// The system's ubusd drops what passes 1 MiB queued for a slow reader, so
// on that build this case runs on its own behind our broker, which drops
// nothing (pelorixctl_sandbox_doctor_flood).
TEST_F(Doctor, AFloodedReplyIsNamed)
{
	// Twice the limit, so the reply is sure to pass it. The finding states the limit in bytes,
	// 2097152 being 2 MiB.
	sim::fault({.object = "dralod.waninfo", .method = "get", .kind = sim::FaultKind::Flood,
		    .size = 2 * PELORIX_UBUS_REPLY_BYTES_MAX});
	ctltest::DoctorRun d = run_doctor();
	EXPECT_EQ(d.run.exit_code, 1);
	EXPECT_EQ(d.mismatches, Mismatches{"reply dralod.waninfo get: longer than 2097152 bytes"});
}

// A copy of the fixture tree without one file, or with one that reads
// wrong, stands in for the router's own.
class FirmwareFiles : public Doctor {
protected:
	// PELORIX_ROOT must be set in the environment beforehand, because original_ is built from it
	// and std::string needs a non-null pointer.
	void SetUp() override
	{
		Doctor::SetUp();
		original_ = std::getenv("PELORIX_ROOT");
		root_ = sim::fake_path("doctor-root");
		// Clears a tree left by an interrupted run: the recursive copy has no overwrite option and
		// would throw on files already there.
		std::filesystem::remove_all(root_);
		std::filesystem::copy(original_, root_, std::filesystem::copy_options::recursive);
		::setenv("PELORIX_ROOT", root_.c_str(), 1);
	}
	// Undoes SetUp in reverse: the variable points at the original tree again before the copy is
	// deleted.
	void TearDown() override
	{
		::setenv("PELORIX_ROOT", original_.c_str(), 1);
		std::filesystem::remove_all(root_);
		Doctor::TearDown();
	}
	std::string original_, root_;
};

TEST_F(FirmwareFiles, EachMissingFileIsNamedAlone)
{
	for (const char *file : {"/etc/zk_version.conf", "/proc/stat", "/proc/net/dev", "/proc/net/ip_conntrack",
				 "/dralo/pelorix/plug.conf", "/proc/wlan0/sta_info", "/proc/wlan0-vap0/sta_info",
				 "/proc/wlan1/sta_info", "/proc/wlan1-vap0/sta_info"}) {
		std::string path = root_ + file, kept = path + ".kept";
		// Moves the file aside for a single run and back again, so each iteration lacks just one
		// file and the findings do not add up.
		std::filesystem::rename(path, kept);
		ctltest::DoctorRun d = run_doctor();
		std::filesystem::rename(kept, path);
		EXPECT_EQ(d.run.exit_code, 1) << file;
		EXPECT_EQ(d.mismatches, Mismatches{"file " + std::string(file) + ": missing or unreadable"});
	}
}

TEST_F(FirmwareFiles, AFileThatDoesNotParseIsNamed)
{
	// Opening the stream truncates the copied file, so its first line now begins with intr instead
	// of cpu. The temporary stream closes at the end of the statement, before the doctor runs.
	std::ofstream(root_ + "/proc/stat") << "intr 5820341 0 0\n";
	ctltest::DoctorRun d = run_doctor();
	EXPECT_EQ(d.run.exit_code, 1);
	EXPECT_EQ(d.mismatches, Mismatches{"file /proc/stat: does not read as a first line 'cpu ...'"});
}

TEST_F(Doctor, NoBrokerIsOneFinding)
{
	// Nothing serves this path. A single finding is expected, so the checks that need a broker
	// must not add one each.
	std::string none = sim::fake_path("none.sock");
	ctltest::DoctorRun d = run_doctor({"-s", none});
	EXPECT_EQ(d.run.exit_code, 1);
	EXPECT_EQ(d.mismatches, Mismatches{"broker " + none + ": no broker answers"});
}

TEST_F(Doctor, RadiosAndTheModuleAreChecked)
{
	// Leaves wlan1 with set_mib as its one private command, so get_mib is missing; the second file
	// makes opening protocol 17 fail.
	sim::write_fake("wlan.priv.wlan1", "0x89F1 0x2400 0x0000 set_mib\n");
	sim::write_fake("netlink-17.fail", "socket");
	ctltest::DoctorRun d = run_doctor();
	// Removed before the assertions, because a failing ASSERT_EQ returns from the test at once.
	sim::remove_fake("wlan.priv.wlan1");
	sim::remove_fake("netlink-17.fail");
	EXPECT_EQ(d.run.exit_code, 1);
	ASSERT_EQ(d.mismatches.size(), 2u) << testing::PrintToString(d.mismatches);
	EXPECT_EQ(d.mismatches[0], "radio wlan1: no private command get_mib");
	// Only the prefix is compared; the text after the last colon is left open.
	EXPECT_EQ(d.mismatches[1].rfind("netlink protocol 17: cannot be opened (module not loaded?): ", 0), 0u)
		<< d.mismatches[1];
}

} // namespace
