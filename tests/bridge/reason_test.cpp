// The reason each request fails, as the library keeps it inside, against
// the simulated daemon and its faults, and the host's status it reduces to.
#include "api/daemon_request.h"
#include "support/capture.h"
#include "support/fake_dir.h"
#include "support/sim.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class Reason : public testing::Test {
protected:
	void SetUp() override { sim::reset(); }
	void TearDown() override { sim::reset(); }
};

RequestResult read_devinfo()
{
	RequestResult r;
	sim::capture([&] { r = read_record<request::DevInfoGet>([](const DevInfoReply &) {}); });
	return r;
}

TEST_F(Reason, EachFaultHasItsReasonAndItsHostStatus)
{
	const struct {
		const char *what;
		sim::Fault fault;
		RequestFailure reason;
		pelorix_status host;
	} cases[] = {
		{"absent object", {.object = "dralod.devinfo", .kind = sim::FaultKind::Absent},
		 RequestFailure::lookup, PELORIX_FAIL},
		{"daemon error", {.object = "dralod.devinfo", .method = "get", .kind = sim::FaultKind::Status,
				  .status = UBUS_STATUS_INVALID_ARGUMENT},
		 RequestFailure::daemon_error, PELORIX_OK},
		{"past the byte cap", {.object = "dralod.devinfo", .method = "get", .kind = sim::FaultKind::Flood,
				       .size = 2 * PELORIX_UBUS_REPLY_BYTES_MAX},
		 RequestFailure::over_cap, PELORIX_FAIL},
	};
	EXPECT_EQ(read_devinfo().reason(), RequestFailure::none);
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		if (c.fault.kind == sim::FaultKind::Flood && !sim::flood_arrives_whole())
			continue; // see flood_arrives_whole
		sim::reset();
		sim::fault(c.fault);
		RequestResult r = read_devinfo();
		EXPECT_EQ(r.reason(), c.reason);
		EXPECT_EQ(pelorix_status(r), c.host);
	}
}

TEST_F(Reason, NoBrokerIsAConnectFailure)
{
	::setenv(PELORIX_UBUS_SOCKET_ENV, sim::fake_path("none.sock").c_str(), 1);
	RequestResult r = read_devinfo();
	::unsetenv(PELORIX_UBUS_SOCKET_ENV);
	EXPECT_EQ(r.reason(), RequestFailure::connect);
	EXPECT_EQ(pelorix_status(r), PELORIX_FAIL);
}

TEST_F(Reason, ARequestWithoutMethodIsABadRequest)
{
	UbusRequest req = {};
	req.obj_name = "dralod.devinfo";
	RequestResult r;
	sim::capture([&] { r = run_request(nullptr, &req, nullptr); });
	EXPECT_EQ(r.reason(), RequestFailure::bad_request);
	sim::capture([&] { r = run_request(nullptr, nullptr, nullptr); });
	EXPECT_EQ(r.reason(), RequestFailure::bad_request);
}

// The statuses a sent invoke ends with: a time-out or a closed connection
// still ran as far as the host is told; an invoke not wholly sent did not.
static_assert(invoke_failure(UBUS_STATUS_OK) == RequestFailure::none);
static_assert(invoke_failure(UBUS_STATUS_TIMEOUT) == RequestFailure::timeout);
static_assert(invoke_failure(UBUS_STATUS_CONNECTION_FAILED) == RequestFailure::timeout);
static_assert(host_status(RequestFailure::send) == PELORIX_FAIL);
static_assert(invoke_failure(UBUS_STATUS_METHOD_NOT_FOUND) == RequestFailure::daemon_error);
static_assert(host_status(RequestFailure::timeout) == PELORIX_OK);
static_assert(host_status(RequestFailure::lookup) == PELORIX_FAIL);

} // namespace
