// The next definition of a C library function after the fake kernel's own,
// looked up on first use. Kept in an atomic, never in a function-local
// static: a thread waiting on a contended static's guard sleeps in
// syscall(SYS_futex), which is our syscall(), which would wait on the same
// guard. Two threads may both look it up; both find the same address.
#pragma once

#include <atomic>
#include <dlfcn.h>

namespace fake {

template <typename Fn> class Next {
public:
	explicit constexpr Next(const char *name) : name_(name) {}

	// Null when nothing after the fake kernel defines the name.
	Fn get()
	{
		Fn fn = fn_.load(std::memory_order_acquire);
		if (!fn) {
			fn = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name_));
			fn_.store(fn, std::memory_order_release);
		}
		return fn;
	}

private:
	const char *name_;
	std::atomic<Fn> fn_{nullptr};
};

} // namespace fake
