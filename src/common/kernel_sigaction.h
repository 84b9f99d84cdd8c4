// The kernel's own sigaction record and signal set, as rt_sigaction and
// rt_sigprocmask take them: not the C library's, which is laid out and
// sized differently. The layout differs by architecture: MIPS puts the
// flags first and has 128 signals; the others named here carry a restorer
// between the flags and the mask, and 64 signals.
#pragma once

#include <cstddef>

// In the kernel's own words, so the bits sit where it has them on every
// word size and byte order; 32-bit words keep the mask right after the
// restorer on 32-bit ARM too, whose 64-bit integers are aligned to 8.
constexpr int sigset_word_bits = 8 * sizeof(unsigned long);

#if defined(__mips__)
struct KernelSigset {
	unsigned long bits[128 / sigset_word_bits];
};
struct KernelSigaction {
	unsigned int flags;
	void (*handler)(int);
	KernelSigset mask;
};
constexpr int kernel_signals = 128;
static_assert(offsetof(KernelSigaction, mask) == 2 * sizeof(void *));
static_assert(sizeof(KernelSigaction) == 2 * sizeof(void *) + 16);
#elif defined(__x86_64__) || defined(__i386__) || defined(__arm__) || defined(__aarch64__)
struct KernelSigset {
	unsigned long bits[64 / sigset_word_bits];
};
struct KernelSigaction {
	void (*handler)(int);
	unsigned long flags;
	void (*restorer)();
	KernelSigset mask;
};
constexpr int kernel_signals = 64;
// x86-64 and aarch64: 32 bytes, mask at 24; i386 and arm: 20, mask at 12.
static_assert(offsetof(KernelSigaction, mask) == 3 * sizeof(long));
static_assert(sizeof(KernelSigaction) == 3 * sizeof(long) + 8);
#else
#error "the kernel's sigaction layout for this architecture is not known here"
#endif

static_assert(sizeof(KernelSigset) * 8 == kernel_signals);

// The set holding only sig.
constexpr KernelSigset kernel_sigset_of(int sig)
{
	KernelSigset set = {};
	set.bits[(sig - 1) / sigset_word_bits] = 1ul << ((sig - 1) % sigset_word_bits);
	return set;
}

constexpr bool kernel_sigset_has(const KernelSigset &set, int sig)
{
	return set.bits[(sig - 1) / sigset_word_bits] & 1ul << ((sig - 1) % sigset_word_bits);
}
