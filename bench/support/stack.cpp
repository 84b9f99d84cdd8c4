/*
 * Runs a call on its own thread over a painted mapping, then scans that memory from its low end
 * for the first changed byte. The stack grows down, so that byte marks the deepest write seen. The
 * result is its distance below run_call's frame, which leaves out the thread's start-up frames
 * above.
 */
#include "support/stack.h"

#include <cstdint>
#include <cstring>
#include <pthread.h>
#include <stdexcept>
#include <sys/mman.h>

namespace bench {
namespace {

constexpr size_t stack_size = 4 << 20;
constexpr uint8_t paint = 0xA5;

struct Run {
	const std::function<void()> *call;
	uintptr_t entry;
};

void *run_call(void *arg)
{
	auto *run = static_cast<Run *>(arg);
	run->entry = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
	(*run->call)();
	return nullptr;
}

} // namespace

size_t peak_stack(const std::function<void()> &call)
{
	void *stack = mmap(nullptr, stack_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	if (stack == MAP_FAILED)
		throw std::runtime_error("peak_stack: no memory for the stack");
	std::memset(stack, paint, stack_size);

	Run run = {&call, 0};
	pthread_attr_t attr;
	pthread_attr_init(&attr);
	pthread_attr_setstack(&attr, stack, stack_size);
	pthread_t thread;
	int rc = pthread_create(&thread, &attr, run_call, &run);
	pthread_attr_destroy(&attr);
	if (rc != 0) {
		munmap(stack, stack_size);
		throw std::runtime_error("peak_stack: cannot start the thread");
	}
	// The scan has to wait until the thread has finished writing.
	pthread_join(thread, nullptr);

	auto *bytes = static_cast<const uint8_t *>(stack);
	size_t low = 0;
	while (low < stack_size && bytes[low] == paint)
		low++;
	uintptr_t lowest = reinterpret_cast<uintptr_t>(stack) + low;
	munmap(stack, stack_size);
	// A frame address 5000 bytes above the lowest changed byte gives 5000.
	return run.entry > lowest ? run.entry - lowest : 0;
}

} // namespace bench
