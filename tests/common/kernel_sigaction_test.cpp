// The kernel's sigaction record as the library lays it out, read back from
// the kernel after the C library set a disposition: a field at the wrong
// place reads another field's bytes.
#include "common/kernel_sigaction.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

void on_signal(int) {}

// ThreadSanitizer gives the kernel handlers and masks of its own for the
// ones a program sets: the two views differ there by design.
#if defined(__SANITIZE_THREAD__)
constexpr bool handlers_wrapped = true;
#else
constexpr bool handlers_wrapped = false;
#endif

TEST(KernelSigaction, ReadsWhatTheCLibrarySet)
{
	if (handlers_wrapped)
		GTEST_SKIP() << "the sanitizer wraps every handler";
	struct sigaction set = {}, saved = {};
	set.sa_handler = on_signal;
	set.sa_flags = SA_RESTART;
	sigemptyset(&set.sa_mask);
	sigaddset(&set.sa_mask, SIGUSR2);
	sigaddset(&set.sa_mask, SIGWINCH);
	ASSERT_EQ(::sigaction(SIGUSR1, &set, &saved), 0);

	KernelSigaction got = {};
	long r = ::syscall(SYS_rt_sigaction, SIGUSR1, nullptr, &got, sizeof(KernelSigset));
	::sigaction(SIGUSR1, &saved, nullptr);
	ASSERT_EQ(r, 0);
	EXPECT_EQ(got.handler, on_signal);
	EXPECT_TRUE(got.flags & SA_RESTART);
	for (int sig = 1; sig <= kernel_signals; sig++)
		EXPECT_EQ(kernel_sigset_has(got.mask, sig), sig == SIGUSR2 || sig == SIGWINCH) << sig;
}

TEST(KernelSigaction, SetsWhatTheCLibraryReads)
{
	if (handlers_wrapped)
		GTEST_SKIP() << "the sanitizer wraps every handler";
	struct sigaction saved = {};
	ASSERT_EQ(::sigaction(SIGUSR1, nullptr, &saved), 0);
	KernelSigaction set = {};
	set.handler = on_signal;
	set.mask = kernel_sigset_of(SIGUSR2);
	ASSERT_EQ(::syscall(SYS_rt_sigaction, SIGUSR1, &set, nullptr, sizeof(KernelSigset)), 0);

	struct sigaction got = {};
	ASSERT_EQ(::sigaction(SIGUSR1, nullptr, &got), 0);
	::sigaction(SIGUSR1, &saved, nullptr);
	EXPECT_EQ(got.sa_handler, on_signal);
	for (int sig = 1; sig < SIGRTMIN; sig++)
		EXPECT_EQ(sigismember(&got.sa_mask, sig) == 1, sig == SIGUSR2) << sig;
}

} // namespace
