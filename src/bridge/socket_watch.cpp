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

// The process's watcher thread and the one socket it watches, made with the
// first watch: the library sets nothing up at load time. It is never
// destroyed, since the library stays mapped once loaded; its thread idles
// until the process ends. A fork child has no thread and may have inherited
// the primitives locked, so it starts over on fresh ones.
struct Watcher {
	std::mutex mutex;
	std::condition_variable wake;
	int fd = -1;
	Clock::time_point deadline;
	Clock::time_point sleeping_until = Clock::time_point::max();
	bool started = false;
	pthread_t thread{};

	int start();
	int arm(int socket, Clock::time_point at);
	void disarm();
	void watch();
	void start_over();
};

void *watch_loop(void *w)
{
	static_cast<Watcher *>(w)->watch();
	return nullptr;
}

void Watcher::watch()
{
	std::unique_lock lock(mutex);
	for (;;) {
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

alignas(Watcher) unsigned char watcher_storage[sizeof(Watcher)];
Watcher *watcher;
pthread_once_t watcher_once = PTHREAD_ONCE_INIT;

void start_over_in_child()
{
	watcher->start_over();
}

void make_watcher()
{
	watcher = new (watcher_storage) Watcher;
	pthread_atfork(nullptr, nullptr, start_over_in_child);
}

Watcher &the_watcher()
{
	pthread_once(&watcher_once, make_watcher);
	return *watcher;
}

} // namespace

SocketWatch::SocketWatch(int fd, Clock::time_point deadline) : error_(the_watcher().arm(fd, deadline)) {}

SocketWatch::~SocketWatch()
{
	if (!error_)
		the_watcher().disarm();
}
