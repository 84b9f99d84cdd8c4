// Reads and steers the fake kernel module's files under $PELORIX_FAKE_DIR.
#pragma once

#include "support/fake_dir.h"
#include "support/hex.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <linux/netlink.h>

namespace fake_kernel {

using Bytes = std::vector<uint8_t>;

// Message building: a little-endian word, parts back to back.
inline Bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

inline Bytes cat(std::initializer_list<Bytes> parts)
{
	Bytes out;
	for (const Bytes &p : parts)
		out.insert(out.end(), p.begin(), p.end());
	return out;
}

inline std::string proto_file(int proto, const char *suffix) { return "netlink-" + std::to_string(proto) + suffix; }

using sim::from_hex;

// Every message the module received on a protocol, oldest first.
inline std::vector<Bytes> messages(int proto)
{
	std::vector<Bytes> out;
	for (const std::string &line : sim::read_fake_lines(proto_file(proto, ".log")))
		out.push_back(from_hex(line));
	return out;
}

// Makes "socket", "bind" or "sendmsg" fail for a protocol; "" serves it again.
inline void fail(int proto, const std::string &call)
{
	if (call.empty())
		sim::remove_fake(proto_file(proto, ".fail"));
	else
		sim::write_fake(proto_file(proto, ".fail"), call + "\n");
}

inline std::string macfilter_state() { return sim::read_fake("macfilter.state"); }
inline std::string redirection_state() { return sim::read_fake("redirection.state"); }

// Forgets what was received and serves both protocols again.
inline void reset()
{
	for (int proto : {17, 30}) {
		sim::remove_fake(proto_file(proto, ".log"));
		fail(proto, "");
	}
	sim::remove_fake("macfilter.state");
	sim::remove_fake("redirection.state");
}

inline nlmsghdr header(const Bytes &msg)
{
	nlmsghdr h = {};
	std::memcpy(&h, msg.data(), std::min(msg.size(), sizeof(h)));
	return h;
}

// The sandbox's insmod records each run's arguments in insmod.calls; this
// makes it exit with status.
inline void install_insmod(int status)
{
	sim::write_fake("insmod.status", std::to_string(status) + "\n");
}

inline std::string insmod_calls() { return sim::read_fake("insmod.calls"); }

} // namespace fake_kernel
