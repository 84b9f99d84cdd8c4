// Listening socket and the loop around everything else.
#include "broker.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// mkdir -p of the directory that holds path.
bool make_parent_dirs(const std::string &path)
{
	// Searching from index 1 skips a leading slash; "/var/run/x.sock" yields "/var", then
	// "/var/run", never the socket name itself.
	for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
		std::string dir = path.substr(0, pos);
		if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
			return false;
	}
	return true;
}

} // namespace

Broker::Broker() : rng_(std::random_device{}())
{
	// Zero is a valid descriptor, so -1 marks "not listening" for the destructor.
	listener_.fd.fd = -1;
	listener_.fd.cb = on_listen;
	listener_.broker = this;
	reaper_.t.cb = on_reap;
	reaper_.broker = this;
}

Broker::~Broker()
{
	uloop_timeout_cancel(&reaper_.t);
	// close_client erases the entry from clients_, which is what ends this loop.
	while (!clients_.empty())
		close_client(*clients_.begin()->second);
	closed_.clear();
	if (listener_.fd.fd >= 0) {
		uloop_fd_delete(&listener_.fd);
		close(listener_.fd.fd);
		unlink(path_.c_str());
	}
	blob_buf_free(&buf_);
}

std::string Broker::listen_on(const std::string &path)
{
	sockaddr_un sun = {};
	sun.sun_family = AF_UNIX;
	// The terminating NUL must fit too: Linux's 108-byte sun_path allows 107 characters.
	if (path.empty() || path.size() >= sizeof(sun.sun_path))
		return "socket path too long: " + path;
	std::memcpy(sun.sun_path, path.c_str(), path.size() + 1);
	if (!make_parent_dirs(path))
		return "cannot create the directory of " + path + ": " + std::strerror(errno);
	// Non-blocking, because accept_clients loops until accept4 fails.
	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
	if (fd < 0)
		return std::string("socket: ") + std::strerror(errno);
	// bind fails with EADDRINUSE while a socket file from an earlier run exists.
	unlink(path.c_str());
	if (bind(fd, reinterpret_cast<sockaddr *>(&sun), sizeof(sun)) != 0 ||
	    listen(fd, SOMAXCONN) != 0) {
		// Built before close, which may overwrite errno.
		std::string err = "cannot listen on " + path + ": " + std::strerror(errno);
		close(fd);
		return err;
	}
	// The umask narrows the mode bind gives, and connecting requires write permission.
	chmod(path.c_str(), 0666);
	listener_.fd.fd = fd;
	path_ = path;
	uloop_fd_add(&listener_.fd, ULOOP_READ);
	return {};
}

int Broker::run()
{
	return uloop_run();
}
