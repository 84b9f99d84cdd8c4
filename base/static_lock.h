// Process-wide locks that need nothing done at load time or at exit. A
// std::mutex at namespace scope does under libc++ (the musl build's C++
// library), whose destructor is registered by a static initialiser; these
// are plain pthread locks, constant-initialised, never destroyed.
#pragma once

#include <pthread.h>

class StaticMutex {
public:
	constexpr StaticMutex() = default;
	StaticMutex(const StaticMutex &) = delete;
	StaticMutex &operator=(const StaticMutex &) = delete;

	void lock() { pthread_mutex_lock(&mutex_); }
	void unlock() { pthread_mutex_unlock(&mutex_); }

	// For a fork child that may have inherited it held by a thread it does
	// not have.
	void reset() { pthread_mutex_init(&mutex_, nullptr); }

private:
	pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
};

class StaticSharedMutex {
public:
	constexpr StaticSharedMutex() = default;
	StaticSharedMutex(const StaticSharedMutex &) = delete;
	StaticSharedMutex &operator=(const StaticSharedMutex &) = delete;

	void lock() { pthread_rwlock_wrlock(&lock_); }
	void unlock() { pthread_rwlock_unlock(&lock_); }
	void lock_shared() { pthread_rwlock_rdlock(&lock_); }
	void unlock_shared() { pthread_rwlock_unlock(&lock_); }

private:
	pthread_rwlock_t lock_ = PTHREAD_RWLOCK_INITIALIZER;
};
