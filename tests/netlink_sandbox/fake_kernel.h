// Reads and steers the fake kernel module's files under $PELORIX_FAKE_DIR.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <linux/netlink.h>

namespace fake_kernel {

using Bytes = std::vector<uint8_t>;

inline std::string dir()
{
	const char *d = std::getenv("PELORIX_FAKE_DIR");
	return d ? d : "";
}

inline std::string path(const std::string &name) { return dir() + "/" + name; }

inline std::string proto_file(int proto, const char *suffix)
{
	return path("netlink-" + std::to_string(proto) + suffix);
}

inline std::string read(const std::string &file)
{
	std::ifstream in(file);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

inline Bytes from_hex(const std::string &hex)
{
	Bytes out;
	for (size_t i = 0; i + 1 < hex.size(); i += 2)
		out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
	return out;
}

// Every message the module received on a protocol, oldest first.
inline std::vector<Bytes> messages(int proto)
{
	std::vector<Bytes> out;
	std::ifstream in(proto_file(proto, ".log"));
	for (std::string line; std::getline(in, line);)
		out.push_back(from_hex(line));
	return out;
}

// Makes "socket", "bind" or "sendmsg" fail for a protocol; "" serves it again.
inline void fail(int proto, const std::string &call)
{
	if (call.empty()) {
		::unlink(proto_file(proto, ".fail").c_str());
		return;
	}
	std::ofstream(proto_file(proto, ".fail")) << call << "\n";
}

inline std::string macfilter_state() { return read(path("macfilter.state")); }
inline std::string redirection_state() { return read(path("redirection.state")); }

// Forgets what was received and serves both protocols again.
inline void reset()
{
	for (int proto : {17, 30}) {
		::unlink(proto_file(proto, ".log").c_str());
		fail(proto, "");
	}
	::unlink(path("macfilter.state").c_str());
	::unlink(path("redirection.state").c_str());
}

inline nlmsghdr header(const Bytes &msg)
{
	nlmsghdr h = {};
	std::memcpy(&h, msg.data(), std::min(msg.size(), sizeof(h)));
	return h;
}

// Puts a recording insmod first on PATH: each run appends its arguments to
// insmod.calls and exits with status.
inline void install_insmod(int status)
{
	std::string bin = path("bin");
	::mkdir(bin.c_str(), 0755);
	std::string script = bin + "/insmod";
	std::ofstream(script) << "#!/bin/sh\necho \"$*\" >> \"" << path("insmod.calls") << "\"\nexit " << status
			      << "\n";
	::chmod(script.c_str(), 0755);
	std::string search = bin + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
	::setenv("PATH", search.c_str(), 1);
}

inline std::string insmod_calls() { return read(path("insmod.calls")); }

} // namespace fake_kernel
