// The event loop: poll() over the registered descriptors plus a wake-up
// pipe, and a time-sorted list of one-shot timers.
#include <libubox/uloop.h>

#include "ubus_internal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace ubus_impl {

// The monotonic clock keeps timers and deadlines unaffected when the wall clock is set. Fractions
// of a millisecond are dropped.
int64_t now_ms()
{
	timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace ubus_impl

using ubus_impl::now_ms;

namespace {

// The lock guards the descriptor and timer lists. It is not recursive, so callbacks must run
// without it: they may call the uloop functions that take it. A saved signal disposition counts
// only while its own_ flag is set.
struct Loop {
	Loop() { INIT_LIST_HEAD(&timeouts); }

	std::mutex lock;
	std::vector<uloop_fd *> fds;
	list_head timeouts;
	int wake_read = -1;
	int run_depth = 0;
	struct sigaction saved_int = {}, saved_term = {};
	bool own_int = false, own_term = false;
};

// Built on first use, so timers and descriptors can be added before uloop_init().
Loop &loop()
{
	static Loop l;
	return l;
}

// Touched by the signal handler, so plain lock-free atomics.
std::atomic<bool> cancelled{false};
// The signal that ended the run, returned by uloop_run_timeout(); 0 if none did.
std::atomic<int> end_signal{0};
std::atomic<int> wake_write{-1};

// Runs inside the signal handler too, so it is limited to an atomic load and write(). The result
// can be ignored: if the pipe is full, its unread bytes already make poll() return.
void wake_up()
{
	int fd = wake_write.load();
	if (fd >= 0) {
		char c = 0;
		ssize_t n = write(fd, &c, 1);
		(void)n;
	}
}

// Loops this thread is running: what a callback changes is seen before the
// next poll, so only changes from other threads need to wake the loop.
thread_local int running_here;

void wake_for_change()
{
	if (running_here == 0)
		wake_up();
}

void on_end_signal(int signo)
{
	// write() may change errno under the code that was interrupted, so it is put back at the end.
	int saved = errno;
	end_signal.store(signo);
	cancelled.store(true);
	wake_up();
	errno = saved;
}


// Rounds down: 2 s and 345678 us give 2345 ms.
int64_t to_ms(const timeval &tv)
{
	return int64_t(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
}

timeval from_ms(int64_t ms)
{
	timeval tv;
	tv.tv_sec = ms / 1000;
	tv.tv_usec = (ms % 1000) * 1000;
	return tv;
}

// Installs the handler only where the host left the default in place.
bool take_signal(int signo, struct sigaction &saved)
{
	// An ignored signal is not the default either, so it stays ignored. False tells the caller
	// that there is nothing to give back.
	if (sigaction(signo, nullptr, &saved) != 0 || saved.sa_handler != SIG_DFL)
		return false;
	struct sigaction sa = {};
	sa.sa_handler = on_end_signal;
	sigemptyset(&sa.sa_mask);
	return sigaction(signo, &sa, nullptr) == 0;
}

// Gives the disposition back unless someone replaced ours meanwhile.
void give_signal(int signo, const struct sigaction &saved)
{
	struct sigaction cur;
	if (sigaction(signo, nullptr, &cur) == 0 && cur.sa_handler == on_end_signal)
		sigaction(signo, &saved, nullptr);
}

bool open_wake_pipe(Loop &l)
{
	// The pipe is kept from one run to the next. Both ends are non-blocking: drain() relies on
	// that to stop once the pipe is empty, and wake_up() must not block in a signal handler.
	if (l.wake_read >= 0)
		return true;
	int p[2];
	if (pipe2(p, O_CLOEXEC | O_NONBLOCK) != 0)
		return false;
	l.wake_read = p[0];
	wake_write.store(p[1]);
	return true;
}

void drain(int fd)
{
	char buf[64];
	while (read(fd, buf, sizeof(buf)) > 0) {
	}
}

// A callback earlier in the same round may have removed u or given it another descriptor; the
// event polled for the old one must then not be delivered.
bool is_registered(Loop &l, uloop_fd *u, int fd)
{
	std::lock_guard<std::mutex> g(l.lock);
	return u->registered && u->fd == fd &&
	       std::find(l.fds.begin(), l.fds.end(), u) != l.fds.end();
}

// Fires every timer that is due; each callback runs without the lock.
void run_due_timeouts(Loop &l)
{
	// The list head is looked up afresh each time, since a callback may add or cancel timers. The
	// list is sorted, so the first timer not yet due ends the search.
	for (;;) {
		uloop_timeout *t;
		{
			std::lock_guard<std::mutex> g(l.lock);
			if (list_empty(&l.timeouts))
				return;
			t = list_first_entry(&l.timeouts, uloop_timeout, list);
			if (to_ms(t->time) > now_ms())
				return;
			// Unlinked and marked idle before the callback, so that the callback can set the same
			// timer again. t is not touched after it returns.
			list_del(&t->list);
			t->pending = false;
		}
		if (t->cb)
			t->cb(t);
		if (cancelled.load())
			return;
	}
}

// Picks the nearer of first timer and deadline: a timer due in 500 ms with 200 ms left gives 200.
// An overdue one gives 0, and with neither the result is -1, which lets poll() block. The cap
// keeps the value within int; a longer wait just takes another round.
int next_wait(Loop &l, int64_t deadline)
{
	int64_t wait = -1;
	{
		std::lock_guard<std::mutex> g(l.lock);
		if (!list_empty(&l.timeouts)) {
			auto *t = list_first_entry(&l.timeouts, uloop_timeout, list);
			wait = std::max<int64_t>(0, to_ms(t->time) - now_ms());
		}
	}
	if (deadline >= 0) {
		int64_t left = std::max<int64_t>(0, deadline - now_ms());
		wait = wait < 0 ? left : std::min(wait, left);
	}
	return int(std::min<int64_t>(wait, 1 << 30));
}

struct Watch {
	uloop_fd *u;
	int fd;
};

// Copies the registrations under the lock, then polls without it so that other threads can change
// them meanwhile. Entry 0 is the wake-up pipe, so watches[i] belongs to pfds[i + 1].
void poll_once(Loop &l, int wait)
{
	std::vector<pollfd> pfds;
	std::vector<Watch> watches;
	pfds.push_back({l.wake_read, POLLIN, 0});
	{
		std::lock_guard<std::mutex> g(l.lock);
		for (uloop_fd *u : l.fds) {
			short ev = 0;
			if (u->flags & ULOOP_READ)
				ev |= POLLIN;
			if (u->flags & ULOOP_WRITE)
				ev |= POLLOUT;
			pfds.push_back({u->fd, ev, 0});
			watches.push_back({u, u->fd});
		}
	}
	if (poll(pfds.data(), pfds.size(), wait) <= 0)
		return;
	if (pfds[0].revents)
		drain(l.wake_read);
	for (size_t i = 0; i < watches.size() && !cancelled.load(); i++) {
		short re = pfds[i + 1].revents;
		if (!re || !is_registered(l, watches[i].u, watches[i].fd))
			continue;
		uloop_fd *u = watches[i].u;
		unsigned int events = 0;
		// Hang-up and error are reported as readable, so the callback runs and can notice them.
		if (re & (POLLIN | POLLHUP | POLLERR))
			events |= ULOOP_READ;
		if (re & POLLOUT)
			events |= ULOOP_WRITE;
		if (re & POLLHUP)
			u->eof = true;
		if (re & (POLLERR | POLLNVAL))
			u->error = true;
		// A closed descriptor would make each poll() return at once, so it is dropped. That clears
		// u->flags, and the ULOOP_READ in the mask below is what still lets the callback hear of
		// it.
		if (re & POLLNVAL) {
			uloop_fd_delete(u);
			events |= ULOOP_READ;
		}
		if (u->cb)
			u->cb(u, events & (u->flags | ULOOP_READ));
	}
}

} // namespace

int uloop_init(void)
{
	loop();
	return 0;
}

int uloop_run_timeout(int timeout)
{
	Loop &l = loop();
	{
		std::lock_guard<std::mutex> g(l.lock);
		if (!open_wake_pipe(l))
			return -1;
		// Runs may nest; the outermost one takes the signals and the last to leave gives them
		// back.
		if (l.run_depth++ == 0) {
			l.own_int = take_signal(SIGINT, l.saved_int);
			l.own_term = take_signal(SIGTERM, l.saved_term);
		}
	}
	cancelled.store(false);
	end_signal.store(0);
	running_here++;
	int64_t deadline = timeout >= 0 ? now_ms() + timeout : -1;
	while (!cancelled.load()) {
		run_due_timeouts(l);
		if (cancelled.load())
			break;
		int wait = next_wait(l, deadline);
		poll_once(l, wait);
		// Checked after the round, so a timeout of 0 still fires due timers and polls once.
		if (deadline >= 0 && now_ms() >= deadline)
			break;
	}
	running_here--;
	std::lock_guard<std::mutex> g(l.lock);
	if (--l.run_depth == 0) {
		if (l.own_int)
			give_signal(SIGINT, l.saved_int);
		if (l.own_term)
			give_signal(SIGTERM, l.saved_term);
		l.own_int = l.own_term = false;
	}
	return end_signal.load();
}

int uloop_run(void)
{
	return uloop_run_timeout(-1);
}

void uloop_end(void)
{
	cancelled.store(true);
	wake_up();
}

bool uloop_cancelling(void)
{
	return cancelled.load();
}

void uloop_done(void)
{
	Loop &l = loop();
	std::lock_guard<std::mutex> g(l.lock);
	for (uloop_fd *u : l.fds)
		u->registered = false;
	l.fds.clear();
	while (!list_empty(&l.timeouts)) {
		auto *t = list_first_entry(&l.timeouts, uloop_timeout, list);
		list_del(&t->list);
		t->pending = false;
	}
	// A loop still running polls this pipe, so it is closed only when none is.
	if (l.wake_read >= 0 && l.run_depth == 0) {
		close(l.wake_read);
		close(wake_write.exchange(-1));
		l.wake_read = -1;
	}
}

int uloop_fd_add(struct uloop_fd *sock, unsigned int flags)
{
	if (!sock || sock->fd < 0)
		return -1;
	// No event bits means the caller wants the descriptor removed.
	if (!(flags & ULOOP_EVENT_MASK))
		return uloop_fd_delete(sock);
	if (!(flags & ULOOP_BLOCKING)) {
		int fl = fcntl(sock->fd, F_GETFL);
		if (fl >= 0)
			fcntl(sock->fd, F_SETFL, fl | O_NONBLOCK);
	}
	Loop &l = loop();
	{
		std::lock_guard<std::mutex> g(l.lock);
		// Adding a descriptor again updates its flags without a second entry.
		if (std::find(l.fds.begin(), l.fds.end(), sock) == l.fds.end())
			l.fds.push_back(sock);
		sock->flags = uint8_t(flags);
		sock->registered = true;
		sock->eof = false;
		sock->error = false;
	}
	wake_for_change();
	return 0;
}

int uloop_fd_delete(struct uloop_fd *sock)
{
	if (!sock)
		return -1;
	Loop &l = loop();
	std::lock_guard<std::mutex> g(l.lock);
	auto it = std::find(l.fds.begin(), l.fds.end(), sock);
	sock->registered = false;
	sock->flags = 0;
	if (it == l.fds.end())
		return -1;
	l.fds.erase(it);
	return 0;
}

int uloop_timeout_add(struct uloop_timeout *timeout)
{
	Loop &l = loop();
	{
		std::lock_guard<std::mutex> g(l.lock);
		if (timeout->pending)
			return -1;
		int64_t at = to_ms(timeout->time);
		list_head *pos;
		// Stops at the first timer due later and inserts before it, so timers with equal times
		// fire in the order added. If there is none, pos ends as the list head and the timer goes
		// last.
		list_for_each(pos, &l.timeouts) {
			if (to_ms(list_entry(pos, uloop_timeout, list)->time) > at)
				break;
		}
		list_add_tail(&timeout->list, pos);
		timeout->pending = true;
	}
	wake_for_change();
	return 0;
}

int uloop_timeout_set(struct uloop_timeout *timeout, int msecs)
{
	// A pending timer has to leave the list before its time changes, because the list is sorted by
	// time and uloop_timeout_add() refuses pending timers.
	if (timeout->pending)
		uloop_timeout_cancel(timeout);
	timeout->time = from_ms(now_ms() + std::max(msecs, 0));
	return uloop_timeout_add(timeout);
}

int uloop_timeout_cancel(struct uloop_timeout *timeout)
{
	Loop &l = loop();
	std::lock_guard<std::mutex> g(l.lock);
	if (!timeout->pending)
		return -1;
	list_del(&timeout->list);
	timeout->pending = false;
	return 0;
}

int64_t uloop_timeout_remaining64(struct uloop_timeout *timeout)
{
	Loop &l = loop();
	std::lock_guard<std::mutex> g(l.lock);
	// -1 means not pending, while 0 means due but not yet fired.
	if (!timeout->pending)
		return -1;
	return std::max<int64_t>(0, to_ms(timeout->time) - now_ms());
}

int uloop_timeout_remaining(struct uloop_timeout *timeout)
{
	return int(std::min<int64_t>(uloop_timeout_remaining64(timeout), INT32_MAX));
}
