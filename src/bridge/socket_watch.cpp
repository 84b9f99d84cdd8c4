#include "bridge/socket_watch.h"

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <new>

#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The process's watcher thread and the one socket it watches. The thread
// starts with the first watch; a fork child starts its own, on fresh
// primitives, since the parent's thread is not there to release them.
struct Watcher {
	std::mutex mutex;
	std::condition_variable wake;
	int fd = -1;
	Clock::time_point deadline;
	Clock::time_point sleeping_until = Clock::time_point::max();
	bool stop = false;
	pid_t owner = 0;
	pthread_t thread{};

	~Watcher();
	void start();
	void arm(int socket, Clock::time_point at);
	void disarm();
	void watch();
};

Watcher watcher;

void *watch_loop(void *w)
{
	static_cast<Watcher *>(w)->watch();
	return nullptr;
}

void Watcher::watch()
{
	std::unique_lock lock(mutex);
	while (!stop) {
		if (fd < 0) {
			wake.wait(lock);
			continue;
		}
		if (Clock::now() >= deadline) {
			shutdown(fd, SHUT_RDWR);
			fd = -1;
			continue;
		}
		sleeping_until = deadline;
		wake.wait_until(lock, deadline);
		sleeping_until = Clock::time_point::max();
	}
}

// The thread takes none of the host's signals.
void Watcher::start()
{
	if (owner) {
		new (&mutex) std::mutex;
		new (&wake) std::condition_variable;
		fd = -1;
		sleeping_until = Clock::time_point::max();
	}
	sigset_t all, old;
	sigfillset(&all);
	pthread_sigmask(SIG_SETMASK, &all, &old);
	if (pthread_create(&thread, nullptr, watch_loop, this) == 0) {
		owner = getpid();
		pthread_setname_np(thread, "pelorix-watch");
	}
	pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void Watcher::arm(int socket, Clock::time_point at)
{
	if (owner != getpid())
		start();
	std::lock_guard lock(mutex);
	fd = socket;
	deadline = at;
	if (at < sleeping_until)
		wake.notify_one();
}

void Watcher::disarm()
{
	std::lock_guard lock(mutex);
	fd = -1;
}

// Unloading the library ends its thread first.
Watcher::~Watcher()
{
	if (owner != getpid())
		return;
	{
		std::lock_guard lock(mutex);
		stop = true;
	}
	wake.notify_one();
	pthread_join(thread, nullptr);
}

} // namespace

SocketWatch::SocketWatch(int fd, Clock::time_point deadline)
{
	watcher.arm(fd, deadline);
}

SocketWatch::~SocketWatch()
{
	watcher.disarm();
}
