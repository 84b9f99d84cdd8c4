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
// starts with the first watch. A fork child has none and may have inherited
// the primitives locked, so it starts over on fresh ones.
struct Watcher {
	std::mutex mutex;
	std::condition_variable wake;
	int fd = -1;
	Clock::time_point deadline;
	Clock::time_point sleeping_until = Clock::time_point::max();
	bool stop = false;
	bool started = false;
	pthread_t thread{};

	~Watcher();
	int start();
	int arm(int socket, Clock::time_point at);
	void disarm();
	void watch();
	void start_over();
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

// The thread takes none of the host's signals. 0, else pthread_create's error.
int Watcher::start()
{
	sigset_t all, old;
	sigfillset(&all);
	pthread_sigmask(SIG_SETMASK, &all, &old);
	int err = pthread_create(&thread, nullptr, watch_loop, this);
	pthread_sigmask(SIG_SETMASK, &old, nullptr);
	if (err)
		return err;
	started = true;
	pthread_setname_np(thread, "pelorix-watch");
	return 0;
}

int Watcher::arm(int socket, Clock::time_point at)
{
	if (!started)
		if (int err = start())
			return err;
	std::lock_guard lock(mutex);
	fd = socket;
	deadline = at;
	if (at < sleeping_until)
		wake.notify_one();
	return 0;
}

void Watcher::disarm()
{
	std::lock_guard lock(mutex);
	fd = -1;
}

void Watcher::start_over()
{
	new (&mutex) std::mutex;
	new (&wake) std::condition_variable;
	fd = -1;
	sleeping_until = Clock::time_point::max();
	started = false;
}

// Unloading the library ends its thread first.
Watcher::~Watcher()
{
	if (!started)
		return;
	{
		std::lock_guard lock(mutex);
		stop = true;
	}
	wake.notify_one();
	pthread_join(thread, nullptr);
}

void start_over_in_child()
{
	watcher.start_over();
}

// Registered once the watcher exists; unloading the library drops it again.
[[maybe_unused]] const int fork_handler = pthread_atfork(nullptr, nullptr, start_over_in_child);

} // namespace

SocketWatch::SocketWatch(int fd, Clock::time_point deadline) : error_(watcher.arm(fd, deadline)) {}

SocketWatch::~SocketWatch()
{
	if (!error_)
		watcher.disarm();
}
