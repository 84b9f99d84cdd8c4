/*
 * Serves HTTP on a loopback port from a background thread and remembers the targets that were
 * asked for. The constructor has the socket listening before it starts the thread, so a client may
 * connect as soon as the object exists. The thread handles one connection at a time, and mutex_
 * guards the list it shares with callers of targets(). A byte written to the stop_ pipe wakes the
 * thread from its poll and ends it.
 */
#include "http_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

constexpr size_t request_limit = 16384;
const char body[] = "pelorix test body\n";

void send_all(int fd, const std::string &text)
{
	// send may take only part of the text, so the loop goes on from there. MSG_NOSIGNAL keeps a
	// client that has hung up from killing the process with SIGPIPE.
	for (size_t at = 0; at < text.size();) {
		ssize_t n = ::send(fd, text.data() + at, text.size() - at, MSG_NOSIGNAL);
		if (n <= 0)
			return;
		at += n;
	}
}

} // namespace

HttpServer::HttpServer()
{
	listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_in addr = {};
	// The port stays 0, so the kernel picks a free one and getsockname reads it back.
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t len = sizeof addr;
	if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr *>(&addr), len) ||
	    ::listen(listen_fd_, 8) ||
	    ::getsockname(listen_fd_, reinterpret_cast<sockaddr *>(&addr), &len) ||
	    ::pipe2(stop_, O_CLOEXEC))
		throw std::runtime_error(std::string("http server: ") + std::strerror(errno));
	port_ = ntohs(addr.sin_port);
	thread_ = std::thread(&HttpServer::serve, this);
}

HttpServer::~HttpServer()
{
	char stop = 0;
	if (::write(stop_[1], &stop, 1) == 1)
		thread_.join();
	else
		thread_.detach();
	::close(stop_[0]);
	::close(stop_[1]);
	::close(listen_fd_);
}

std::string HttpServer::url(const std::string &target) const
{
	return "http://127.0.0.1:" + std::to_string(port_) + target;
}

std::vector<std::string> HttpServer::targets() const
{
	std::lock_guard lock(mutex_);
	return targets_;
}

void HttpServer::serve()
{
	for (;;) {
		pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
		if (::poll(fds, 2, -1) < 0 && errno != EINTR)
			return;
		if (fds[1].revents)
			return;
		if (!(fds[0].revents & POLLIN))
			continue;
		int conn = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
		if (conn < 0)
			continue;
		answer(conn);
		::close(conn);
	}
}

void HttpServer::answer(int conn)
{
	// A client that stops sending must not hold the server forever.
	timeval limit = {5, 0};
	::setsockopt(conn, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
	std::string request;
	char buf[1024];
	while (request.find("\r\n\r\n") == std::string::npos && request.size() < request_limit) {
		ssize_t n = ::recv(conn, buf, sizeof buf, 0);
		if (n <= 0)
			return;
		request.append(buf, n);
	}
	// "GET <target> HTTP/1.1"
	size_t start = request.find(' ');
	size_t end = start == std::string::npos ? start : request.find(' ', start + 1);
	if (end == std::string::npos)
		return;
	// For "GET /found/fw.bin HTTP/1.1" start is 3 and end is 17, which gives the 13 characters
	// between the spaces.
	std::string target = request.substr(start + 1, end - start - 1);
	{
		// Recorded before the reply goes out, so a client that has its answer will find its target
		// in targets().
		std::lock_guard lock(mutex_);
		targets_.push_back(target);
	}
	if (target.rfind("/found", 0) == 0)
		send_all(conn, "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n"
			       "Content-Length: " + std::to_string(sizeof body - 1) + "\r\n\r\n" + body);
	else
		send_all(conn, "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
}

std::string percent_decode(const std::string &text)
{
	std::string out;
	for (size_t i = 0; i < text.size(); i++) {
		// Needs two characters after the percent sign; a shorter tail is copied as it is. "%27"
		// becomes one quote, and stoi throws if no hex digit follows.
		if (text[i] == '%' && i + 2 < text.size()) {
			out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
			i += 2;
		} else {
			out += text[i];
		}
	}
	return out;
}
