// A socket in front of the sandbox's broker for PELORIX_UBUS_SOCKET: the
// first connections pass through, every later one is refused, as with a
// broker that stops taking clients partway through a call.
#pragma once

#include <string>
#include <thread>
#include <vector>

namespace sim {

class BrokerGate {
public:
	explicit BrokerGate(int pass);
	~BrokerGate();
	BrokerGate(const BrokerGate &) = delete;
	BrokerGate &operator=(const BrokerGate &) = delete;

	const std::string &socket() const { return socket_; }

private:
	void accept_all(int pass);

	std::string dir_;
	std::string socket_;
	int listener_ = -1;
	std::thread acceptor_;
	std::vector<std::thread> links_;
};

} // namespace sim
