#include "broker.h"

#include "pelorix.h"

#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace ctl {

namespace {
constexpr const char *default_socket = PELORIX_UBUS_DEFAULT_SOCKET;
} // namespace

std::string broker_socket()
{
	const char *env = std::getenv(PELORIX_UBUS_SOCKET_ENV);
	return env && *env ? env : default_socket;
}

bool broker_answers(const std::string &path)
{
	sockaddr_un addr{};
	// The terminator must fit too, so a path exactly as long as sun_path is already refused.
	if (path.size() >= sizeof addr.sun_path)
		return false;
	addr.sun_family = AF_UNIX;
	std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
	int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (fd < 0)
		return false;
	bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
	::close(fd);
	return ok;
}

} // namespace ctl
