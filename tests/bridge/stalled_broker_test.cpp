// A broker that accepts and then stalls, at every point of the exchange:
// the request ends within its time-out, failed unless the method was
// invoked. Each case waits out the time-out; ctest runs them as shards.
#include "hostile_broker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace hostile;

// Whole-request bound, with room for a slow machine to notice it passed.
constexpr auto request_bound = std::chrono::milliseconds(PELORIX_UBUS_TIMEOUT_MS + 5000);

struct Stall {
	const char *name;
	Bytes sent;             // what the broker sends before it stalls
	uint32_t status;
	std::string out;
};

class Stalled : public testing::TestWithParam<Stall> {};

Outcome timed_read(const std::string &socket, std::chrono::steady_clock::duration &took)
{
	auto start = std::chrono::steady_clock::now();
	Outcome o = read_devinfo(socket.c_str());
	took = std::chrono::steady_clock::now() - start;
	return o;
}

TEST_P(Stalled, RequestEndsWithinItsTimeOut)
{
	const Stall &c = GetParam();
	ScriptedPeer peer;
	if (!c.sent.empty())
		peer.send(c.sent);
	peer.barrier();
	peer.start();
	std::chrono::steady_clock::duration took;
	Outcome o = timed_read(peer.socket(), took);
	peer.release();
	EXPECT_EQ(o.status, c.status);
	EXPECT_EQ(o.out, c.out);
	EXPECT_LT(took, request_bound);
	EXPECT_EQ(peer.finish(), "");
}

const Stall stalls[] = {
#ifndef PELORIX_UBUS_SYSTEM // the system libubus waits for its greeting without a bound
	{"NeverGreets", {}, 1, connect_trace},
	{"CutsItsGreeting", cut(hello(), 6), 1, connect_trace},
#endif
	// The system libubus's lookup is ended by the runner's socket watch.
	{"GreetsAndStallsTheLookup", hello(), 1, lookup_trace},
	{"StallsMidFrameInTheLookup", cat({hello(), cut(lookup_answer("dralod.devinfo"), 10)}), 1,
	 lookup_trace},
	// Invoked: the time-out is the reply's, as with a silent daemon.
	{"StallsMidFrameInTheReply",
	 cat({hello(), lookup_answer("dralod.devinfo"), cut(data(list_reply("dralod.devinfo", 1)), 20)}), 0, ""},
};

INSTANTIATE_TEST_SUITE_P(Broker, Stalled, testing::ValuesIn(stalls),
			 [](const testing::TestParamInfo<Stall> &i) { return i.param.name; });

// get on dralod.devinfo, without capturing the output: two threads ask at once.
uint32_t ask(const std::string &socket)
{
	UbusRequest req = {};
	req.obj_name = "dralod.devinfo";
	req.method = "get";
	req.handler = receive_devinfo_message;
	DevInfoReply info = {};
	return start_ubus_cmd(socket.c_str(), &req, &info);
}

// A reply stalled mid-frame holds the request's connection until its
// deadline, and no longer: another thread's request, waiting for the client
// lock meanwhile (with the system libubus), is answered within its own 15 s.
TEST(StalledBroker, AReplyStalledMidFrameHoldsOthersUpNoLongerThanItsTimeOut)
{
	ScriptedPeer stalled, answering;
	stalled.send(cat({hello(), lookup_answer("dralod.devinfo"),
			  cut(data(list_reply("dralod.devinfo", 1)), 20)}));
	stalled.barrier();
	stalled.start();
	answering.send(cat({hello(), lookup_answer("dralod.devinfo"), status(invoke_seq, 0)}));
	answering.barrier();
	answering.start();

	uint32_t first_status = 2, second_status = 2;
	auto start = std::chrono::steady_clock::now();
	std::chrono::steady_clock::duration first_took{}, second_took{};
	std::thread first([&] {
		first_status = ask(stalled.socket());
		first_took = std::chrono::steady_clock::now() - start;
	});
	// Let the first request reach its stalled reply before the second asks.
	std::this_thread::sleep_for(std::chrono::milliseconds(200));
	auto second_start = std::chrono::steady_clock::now();
	second_status = ask(answering.socket());
	second_took = std::chrono::steady_clock::now() - second_start;
	first.join();
	stalled.release();
	answering.release();
	EXPECT_EQ(first_status, 0u);
	EXPECT_LT(first_took, request_bound);
	EXPECT_EQ(second_status, 0u);
	EXPECT_LT(second_took, request_bound);
	EXPECT_EQ(stalled.finish(), "");
	EXPECT_EQ(answering.finish(), "");
}

// A broker that answers the lookup and then dribbles the reply out a byte
// every 250 ms, so a frame is always under way: the request still ends
// within its 15 s, as one whose reply did not come.
TEST(StalledBroker, AReplyDribbledByteByByteEndsWithinItsTimeOut)
{
	TempDir dir;
	std::string path = dir.path() + "/ubus.sock";
	sockaddr_un sun = {};
	sun.sun_family = AF_UNIX;
	std::snprintf(sun.sun_path, sizeof sun.sun_path, "%s", path.c_str());
	int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&sun), sizeof sun), 0);
	ASSERT_EQ(listen(listener, 1), 0);
	std::atomic<bool> done{false};
	std::thread broker([&] {
		int c = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
		Bytes head = cat({hello(), lookup_answer("dralod.devinfo")});
		Bytes reply = cat({data(list_reply("dralod.devinfo", 4)), status(invoke_seq, 0)});
		bool up = send(c, head.data(), head.size(), MSG_NOSIGNAL) == ssize_t(head.size());
		for (size_t i = 0; up && i < reply.size() && !done; i++) {
			up = send(c, &reply[i], 1, MSG_NOSIGNAL) == 1;
			std::this_thread::sleep_for(std::chrono::milliseconds(250));
		}
		close(c);
	});
	std::chrono::steady_clock::duration took;
	Outcome o = timed_read(path, took);
	done = true;
	broker.join();
	close(listener);
	EXPECT_EQ(o.status, 0u);
	EXPECT_EQ(o.out, "");
	EXPECT_LT(took, request_bound);
}

// A broker that never accepts: once its backlog is full, connect itself waits.
TEST(StalledBroker, FullBacklogEndsTheConnectWithinTheTimeOut)
{
#ifdef PELORIX_UBUS_SYSTEM
	GTEST_SKIP() << "the system libubus connects without a bound";
#endif
	TempDir dir;
	std::string path = dir.path() + "/ubus.sock";
	sockaddr_un sun = {};
	sun.sun_family = AF_UNIX;
	std::snprintf(sun.sun_path, sizeof sun.sun_path, "%s", path.c_str());
	auto *addr = reinterpret_cast<sockaddr *>(&sun);
	int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	ASSERT_EQ(bind(listener, addr, sizeof sun), 0);
	ASSERT_EQ(listen(listener, 0), 0);
	int filler = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	ASSERT_EQ(connect(filler, addr, sizeof sun), 0);

	std::chrono::steady_clock::duration took;
	Outcome o = timed_read(path, took);
	EXPECT_EQ(o.status, 1u);
	EXPECT_EQ(o.out, connect_trace);
	EXPECT_LT(took, request_bound);
	close(filler);
	close(listener);
}

} // namespace
