// The broker and the simulated daemon started by the test itself, inside a
// sandbox that starts neither (--no-broker), so a test can kill them in the
// middle of a request and start them again.
#pragma once

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>

namespace faults {

class Service {
public:
	// The build's broker (the system's ubusd on a system-libubus build) on
	// the default socket, once it accepts connections. Each throws, saying
	// how the program ended, when it does not come up.
	static Service broker();
	// pelorix-ubusd on either build, for what only our broker does.
	static Service own_broker();
	// dralod-sim with the fixture state, once its objects are registered.
	static Service daemon();

	Service(Service &&other) noexcept;
	Service &operator=(Service &&other) noexcept;
	~Service();

	// SIGKILL: gone at once, without a word to anyone.
	void kill();

private:
	explicit Service(pid_t pid) : pid_(pid) {}
	static Service started_broker(const char *program);
	pid_t pid_ = -1;
};

// A test that starts with the broker and the daemon up and may kill or
// restart either; whatever is left running is stopped after it.
class ServicesUp : public ::testing::Test {
protected:
	void SetUp() override
	{
		broker_.emplace(Service::broker());
		daemon_.emplace(Service::daemon());
	}
	void TearDown() override
	{
		daemon_.reset();
		broker_.reset();
	}
	std::optional<Service> broker_, daemon_;
};

// A thread joined when it goes out of scope, so a failed expectation that
// leaves the test early still reaches the report. std::jthread is missing
// from the musl leg's libc++.
class JoinedThread : public std::thread {
public:
	using std::thread::thread;
	JoinedThread(JoinedThread &&) = default;
	JoinedThread &operator=(JoinedThread &&) = default;
	~JoinedThread()
	{
		if (joinable())
			join();
	}
};

// Polls until pred() holds; throws after a generous bound, naming what it
// waited for, so a broken run fails instead of hanging. Never a measure of
// speed.
void wait_until(bool (*pred)(), const std::string &what);

} // namespace faults
