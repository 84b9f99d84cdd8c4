#include "support/broker_gate.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace sim {

namespace {

const char broker_socket[] = PELORIX_UBUS_DEFAULT_SOCKET;

sockaddr_un address(const std::string &path)
{
	sockaddr_un sun = {};
	sun.sun_family = AF_UNIX;
	std::snprintf(sun.sun_path, sizeof sun.sun_path, "%s", path.c_str());
	return sun;
}

// Copies what one side sends to the other until either side closes.
void link(int client)
{
	int broker = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_un sun = address(broker_socket);
	if (broker >= 0 && ::connect(broker, reinterpret_cast<sockaddr *>(&sun), sizeof sun) == 0) {
		pollfd p[2] = {{client, POLLIN, 0}, {broker, POLLIN, 0}};
		char buf[16384];
		for (bool open = true; open;) {
			if (::poll(p, 2, -1) < 0 && errno != EINTR)
				break;
			for (int i = 0; i < 2 && open; i++) {
				// Hangups and errors set revents too; the read then returns 0 or fails, which ends
				// the link.
				if (!p[i].revents)
					continue;
				ssize_t n = ::read(p[i].fd, buf, sizeof buf);
				// p[1 - i] is the opposite side. MSG_NOSIGNAL turns a closed peer into an error
				// instead of a SIGPIPE that would kill the test; a short send also ends the link.
				open = n > 0 && ::send(p[1 - i].fd, buf, size_t(n), MSG_NOSIGNAL) == n;
			}
		}
	}
	if (broker >= 0)
		::close(broker);
	::close(client);
}

} // namespace

BrokerGate::BrokerGate(int pass)
{
	char tmpl[] = "/tmp/broker-gate.XXXXXX";
	if (!::mkdtemp(tmpl))
		throw std::runtime_error("mkdtemp failed");
	dir_ = tmpl;
	socket_ = dir_ + "/ubus.sock";
	listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_un sun = address(socket_);
	if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr *>(&sun), sizeof sun) != 0 ||
	    ::listen(listener_, 8) != 0)
		throw std::runtime_error("gate socket failed");
	acceptor_ = std::thread([this, pass] { accept_all(pass); });
}

// The listener closes right after the last connection that may pass, so
// every later connect is refused.
void BrokerGate::accept_all(int pass)
{
	for (int i = 0; i < pass; i++) {
		int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
		if (client < 0)
			break;
		// Closed before the last client is served, so once that client gets an answer the next
		// connect already fails.
		if (i == pass - 1) {
			::close(listener_);
			listener_ = -1;
		}
		links_.emplace_back(link, client);
	}
}

BrokerGate::~BrokerGate()
{
	// Wakes an acceptor still waiting for connections that never came.
	if (listener_ >= 0)
		::shutdown(listener_, SHUT_RDWR);
	// The acceptor appends to links_, so it must have finished before the list is walked.
	acceptor_.join();
	for (std::thread &t : links_)
		t.join();
	if (listener_ >= 0)
		::close(listener_);
	::unlink(socket_.c_str());
	::rmdir(dir_.c_str());
}

} // namespace sim
