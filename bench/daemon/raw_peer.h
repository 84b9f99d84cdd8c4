// The floor under a ubus exchange: a peer process on a Unix stream socket
// that does no work beyond the socket calls themselves.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace bench {

// A child process echoing every chunk it reads, over a socket pair.
class EchoPeer {
public:
	EchoPeer();
	~EchoPeer();
	EchoPeer(const EchoPeer &) = delete;
	EchoPeer &operator=(const EchoPeer &) = delete;

	bool ok() const { return fd_ >= 0; }
	// Sends len bytes and reads them back: one round trip.
	bool round_trip(char *buf, size_t len);

private:
	int fd_ = -1;
	pid_t child_ = -1;
};

// A child process listening on a Unix socket path that greets each client
// with hello_len bytes and waits for it to hang up, as the broker does
// before any request.
class GreetingPeer {
public:
	GreetingPeer(const std::string &path, size_t hello_len);
	~GreetingPeer();
	GreetingPeer(const GreetingPeer &) = delete;
	GreetingPeer &operator=(const GreetingPeer &) = delete;

	bool ok() const { return child_ > 0; }
	// Connects, reads the greeting, hangs up.
	bool visit();

private:
	std::string path_;
	size_t hello_len_;
	pid_t child_ = -1;
};

} // namespace bench
