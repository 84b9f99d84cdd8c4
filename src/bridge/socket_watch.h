// Cuts a socket that is still waited on at its deadline. Once a frame has
// begun, the system libubus waits for the rest without a bound, in a lookup
// and in an invoke; shutting its socket down ends that wait as a lost
// connection, so the request ends instead of hanging with the client lock
// held.
#pragma once

#include <chrono>

// One watch at a time per process: its users hold the client lock. Once the
// watch is gone its socket is never touched, so it may be closed and its
// number reused at once. A fork child starts a watcher of its own.
class SocketWatch {
public:
	SocketWatch(int fd, std::chrono::steady_clock::time_point deadline);
	~SocketWatch();
	SocketWatch(const SocketWatch &) = delete;
	SocketWatch &operator=(const SocketWatch &) = delete;

	// 0 when the socket is watched; else why the watcher thread could not
	// start (pthread_create's error), and nothing bounds the socket.
	int error() const { return error_; }

private:
	int error_;
};
