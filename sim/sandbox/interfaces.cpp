#include "interfaces.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/if_tun.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "common/unique.h"
#include "failure.h"

namespace {

struct Interface {
	std::string name;
	in_addr address;
	in_addr netmask;
	int mtu;
	unsigned char mac[6];
};

bool parse_mac(const std::string &text, unsigned char mac[6])
{
	// The trailing %c catches leftovers: 0a:7c:19:4e:20:10 converts six fields and passes, while
	// the same text followed by an x converts seven and is refused.
	unsigned b[6];
	char end;
	if (std::sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x%c", &b[0], &b[1], &b[2], &b[3], &b[4],
			&b[5], &end) != 6)
		return false;
	// %x accepts more than two digits, so a field of 100 arrives here as 256 and is refused.
	for (int i = 0; i < 6; i++) {
		if (b[i] > 0xff)
			return false;
		mac[i] = static_cast<unsigned char>(b[i]);
	}
	return true;
}

std::string read_fixture(const std::string &path, std::vector<Interface> &out)
{
	std::ifstream in(path);
	if (!in)
		return failure("open " + path);
	std::string line;
	for (int n = 1; std::getline(in, line); n++) {
		// Without a '#', find gives npos and substr keeps the whole line.
		line = line.substr(0, line.find('#'));
		std::istringstream fields(line);
		std::string name, address, netmask, mac;
		Interface i{};
		if (!(fields >> name))
			continue;
		// A name of IFNAMSIZ characters or more is refused here, since request_for would cut it
		// short.
		bool ok = (fields >> address >> netmask >> i.mtu >> mac) &&
			  name.size() < IFNAMSIZ && inet_pton(AF_INET, address.c_str(), &i.address) == 1 &&
			  inet_pton(AF_INET, netmask.c_str(), &i.netmask) == 1 && parse_mac(mac, i.mac);
		if (!ok)
			return path + ":" + std::to_string(n) + ": expected: name address netmask mtu mac";
		i.name = name;
		out.push_back(i);
	}
	return {};
}

ifreq request_for(const std::string &name)
{
	ifreq ifr{};
	std::strncpy(ifr.ifr_name, name.c_str(), IFNAMSIZ - 1);
	return ifr;
}

void put_inet(sockaddr &sa, in_addr a)
{
	sockaddr_in sin{};
	sin.sin_family = AF_INET;
	sin.sin_addr = a;
	std::memcpy(&sa, &sin, sizeof sin);
}

std::string bring_up(int sock, const std::string &name)
{
	// The flags are read first because SIOCSIFFLAGS replaces the whole set.
	ifreq ifr = request_for(name);
	if (::ioctl(sock, SIOCGIFFLAGS, &ifr) != 0)
		return failure("flags of " + name);
	ifr.ifr_flags |= IFF_UP;
	if (::ioctl(sock, SIOCSIFFLAGS, &ifr) != 0)
		return failure("bring up " + name);
	return {};
}

std::string create_tap(const std::string &name)
{
	UniqueFd tun(::open("/dev/net/tun", O_RDWR | O_CLOEXEC));
	if (!tun.valid())
		return failure("/dev/net/tun (needed for interface " + name + ")") +
		       " (the sandbox needs to read and write it: modprobe tun, chmod 0666 /dev/net/tun,"
		       " or give a container the device, e.g. --device /dev/net/tun)";
	ifreq ifr = request_for(name);
	ifr.ifr_flags = IFF_TAP | IFF_NO_PI;
	if (::ioctl(tun.get(), TUNSETIFF, &ifr) != 0)
		return failure("create tap " + name);
	if (::ioctl(tun.get(), TUNSETPERSIST, 1) != 0)
		return failure("keep tap " + name);
	return {};
}

std::string configure(int sock, const Interface &i)
{
	ifreq ifr = request_for(i.name);
	ifr.ifr_hwaddr.sa_family = ARPHRD_ETHER;
	std::memcpy(ifr.ifr_hwaddr.sa_data, i.mac, 6);
	if (::ioctl(sock, SIOCSIFHWADDR, &ifr) != 0)
		return failure("MAC of " + i.name);

	// ifreq keeps its values in a union, so each setting starts from a fresh request without the
	// previous one's bytes.
	ifr = request_for(i.name);
	ifr.ifr_mtu = i.mtu;
	if (::ioctl(sock, SIOCSIFMTU, &ifr) != 0)
		return failure("MTU of " + i.name);

	// The address first: setting it resets the mask to the class default.
	ifr = request_for(i.name);
	put_inet(ifr.ifr_addr, i.address);
	if (::ioctl(sock, SIOCSIFADDR, &ifr) != 0)
		return failure("address of " + i.name);

	ifr = request_for(i.name);
	put_inet(ifr.ifr_netmask, i.netmask);
	if (::ioctl(sock, SIOCSIFNETMASK, &ifr) != 0)
		return failure("netmask of " + i.name);

	return bring_up(sock, i.name);
}

} // namespace

std::string make_interfaces(const std::string &fixture)
{
	std::vector<Interface> wanted;
	// Parsing everything first reports a malformed line before any tap is made.
	if (std::string err = read_fixture(fixture, wanted); !err.empty())
		return err;

	UniqueFd sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
	if (!sock.valid())
		return failure("socket");
	if (std::string err = bring_up(sock.get(), "lo"); !err.empty())
		return err;
	for (const Interface &i : wanted) {
		if (std::string err = create_tap(i.name); !err.empty())
			return err;
		if (std::string err = configure(sock.get(), i); !err.empty())
			return err;
	}
	return {};
}
