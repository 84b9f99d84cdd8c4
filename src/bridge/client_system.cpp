// The system libubus adapter: its client lock, reset in fork children, and
// its SIGPIPE guard.
#include "bridge/client.h"

#include <pthread.h>

namespace {

constinit StaticMutex client_mutex;

// A fork child may inherit the lock held by a thread it does not have.
// Registered on the first request, since the library sets nothing up at
// load time.
void unlock_client_in_child()
{
	client_mutex.reset();
}

pthread_once_t fork_handler_once = PTHREAD_ONCE_INIT;

void register_fork_handler()
{
	pthread_atfork(nullptr, nullptr, unlock_client_in_child);
}

bool pipe_pending()
{
	sigset_t pending;
	return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

} // namespace

std::unique_lock<StaticMutex> lock_client()
{
	pthread_once(&fork_handler_once, register_fork_handler);
	return std::unique_lock<StaticMutex>(client_mutex);
}

PipeSignalHeld::PipeSignalHeld()
{
	sigemptyset(&pipe_);
	sigaddset(&pipe_, SIGPIPE);
	pthread_sigmask(SIG_BLOCK, &pipe_, &saved_);
	was_pending_ = pipe_pending();
}

PipeSignalHeld::~PipeSignalHeld()
{
	if (!was_pending_ && pipe_pending()) {
		timespec now = {};
		sigtimedwait(&pipe_, nullptr, &now);
	}
	pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}
