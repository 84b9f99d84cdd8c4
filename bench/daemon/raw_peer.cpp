/*
 * Forks the child processes that answer the raw benchmarks and gives the parent its side of each
 * conversation. One child echoes over a socket pair and ends when the parent closes its end; the
 * other loops in accept and has to be killed. In both cases the destructor reaps the child.
 */
#include "raw_peer.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bench {
namespace {

constexpr size_t chunk = 65536;

// A short write moves on by what was taken: 100 of 256 bytes leaves 156 to send from p + 100.
bool write_all(int fd, const char *p, size_t len)
{
	while (len > 0) {
		ssize_t n = write(fd, p, len);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return false;
		p += n;
		len -= size_t(n);
	}
	return true;
}

bool read_all(int fd, char *p, size_t len)
{
	while (len > 0) {
		ssize_t n = read(fd, p, len);
		if (n < 0 && errno == EINTR)
			continue;
		// End of file before len bytes counts as failure too.
		if (n <= 0)
			return false;
		p += n;
		len -= size_t(n);
	}
	return true;
}

[[noreturn]] void echo_loop(int fd)
{
	std::vector<char> buf(chunk);
	for (;;) {
		ssize_t n = read(fd, buf.data(), buf.size());
		if (n < 0 && errno == EINTR)
			continue;
		// _exit skips the exit handlers and stdio buffers inherited from the benchmark process.
		if (n <= 0 || !write_all(fd, buf.data(), size_t(n)))
			_exit(0);
	}
}

sockaddr_un address(const std::string &path)
{
	sockaddr_un sun = {};
	sun.sun_family = AF_UNIX;
	std::strncpy(sun.sun_path, path.c_str(), sizeof sun.sun_path - 1);
	return sun;
}

[[noreturn]] void greet_loop(int listener, size_t hello_len)
{
	std::vector<char> hello(hello_len, 'h');
	char sink[64];
	for (;;) {
		int c = accept(listener, nullptr, nullptr);
		if (c < 0) {
			if (errno == EINTR)
				continue;
			_exit(0);
		}
		if (write_all(c, hello.data(), hello.size()))
			while (read(c, sink, sizeof sink) > 0) {
			}
		close(c);
	}
}

void stop(pid_t &child)
{
	// The check matters: kill with pid -1 would signal every process it may reach.
	if (child > 0) {
		kill(child, SIGTERM);
		waitpid(child, nullptr, 0);
	}
	child = -1;
}

} // namespace

EchoPeer::EchoPeer()
{
	int sv[2];
	if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
		return;
	child_ = fork();
	if (child_ == 0) {
		close(sv[0]);
		echo_loop(sv[1]);
	}
	close(sv[1]);
	if (child_ < 0) {
		close(sv[0]);
		return;
	}
	fd_ = sv[0];
}

EchoPeer::~EchoPeer()
{
	// Closing first gives the child its end of file; waiting first would block for good.
	if (fd_ >= 0)
		close(fd_);
	if (child_ > 0)
		waitpid(child_, nullptr, 0);
}

// The whole message goes out before any of it is read back, so len has to fit the socket buffers.
bool EchoPeer::round_trip(char *buf, size_t len)
{
	return write_all(fd_, buf, len) && read_all(fd_, buf, len);
}

GreetingPeer::GreetingPeer(const std::string &path, size_t hello_len)
	: path_(path), hello_len_(hello_len)
{
	unlink(path_.c_str());
	int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (listener < 0)
		return;
	// Bound and listening before the fork, so visit() can connect at once.
	sockaddr_un sun = address(path_);
	if (bind(listener, reinterpret_cast<sockaddr *>(&sun), sizeof sun) != 0 ||
	    listen(listener, 16) != 0) {
		close(listener);
		return;
	}
	child_ = fork();
	if (child_ == 0)
		greet_loop(listener, hello_len_);
	close(listener);
}

GreetingPeer::~GreetingPeer()
{
	stop(child_);
	unlink(path_.c_str());
}

bool GreetingPeer::visit()
{
	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (fd < 0)
		return false;
	sockaddr_un sun = address(path_);
	std::vector<char> hello(hello_len_);
	bool ok = connect(fd, reinterpret_cast<sockaddr *>(&sun), sizeof sun) == 0 &&
		  read_all(fd, hello.data(), hello.size());
	close(fd);
	return ok;
}

} // namespace bench
