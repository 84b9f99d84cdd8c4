// restart and its SIGALRM handler, with the fake kernel side recording the
// reboot calls. Nothing here runs unless those calls are proven to reach
// the fake inside a user namespace, where the kernel refuses them anyway.
#include "pelorix.h"

#include "support/capture.h"
#include "support/fake_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char reboot_log[] = "reboot.log";
const char reboot_line[] = "\033[1;36m[ INFO ] \033[m[ sys_reboot:2194 ] sys reboot ......\n";
const std::vector<std::string> one_reboot = {
	"sync",
	"reboot 0x01234567",
	"syscall 0xfee1dead 0x28121969 0x01234567",
};

bool from_fake(const char *symbol)
{
	Dl_info info = {};
	void *addr = dlsym(RTLD_DEFAULT, symbol);
	return addr && dladdr(addr, &info) && info.dli_fname &&
	       std::string(info.dli_fname).find("libpelorix-fakekernel.so") != std::string::npos;
}

// Root of the machine maps all ids; a sandbox's user namespace does not.
bool in_user_namespace()
{
	std::ifstream map("/proc/self/uid_map");
	std::string inside, outside, count;
	map >> inside >> outside >> count;
	return !(inside == "0" && outside == "0" && count == "4294967295");
}

void dummy_host_handler(int) {}

using Handler = void (*)(int);

Handler alarm_handler()
{
	struct sigaction sa = {};
	sigaction(SIGALRM, nullptr, &sa);
	return sa.sa_handler;
}

class Restart : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(std::getenv("PELORIX_FAKE_DIR")) << "run inside pelorix-sandbox";
		for (const char *symbol : {"reboot", "syscall", "sync", "settimeofday"})
			ASSERT_TRUE(from_fake(symbol)) << symbol << " would reach the C library";
		ASSERT_TRUE(in_user_namespace());
		sim::remove_fake(reboot_log);
		// The alarm is held back until a test waits for it.
		sigset_t alrm;
		sigemptyset(&alrm);
		sigaddset(&alrm, SIGALRM);
		sigprocmask(SIG_BLOCK, &alrm, &saved_mask_);
	}
	void TearDown() override
	{
		// Cancel, drop a pending alarm, put everything back.
		alarm(0);
		signal(SIGALRM, SIG_IGN);
		sigprocmask(SIG_SETMASK, &saved_mask_, nullptr);
		signal(SIGALRM, SIG_DFL);
	}

	sigset_t saved_mask_;
};

TEST_F(Restart, ReplacesHandlerAndRearmsOneAlarm)
{
	signal(SIGALRM, dummy_host_handler);
	alarm(100);
	unsigned first = restart();
	EXPECT_GE(first, 90u) << "seconds left on the host's alarm";
	EXPECT_LE(first, 100u);
	Handler installed = alarm_handler();
	EXPECT_NE(installed, dummy_host_handler);
	EXPECT_NE(installed, SIG_DFL);
	EXPECT_NE(installed, SIG_IGN);

	EXPECT_LE(restart(), 1u) << "the one-second alarm of the first call";
	EXPECT_EQ(alarm_handler(), installed);
	EXPECT_LE(alarm(0), 1u) << "one alarm, re-armed, not added";
	EXPECT_TRUE(sim::read_fake_lines(reboot_log).empty());
}

TEST_F(Restart, HandlerIgnoresOtherSignals)
{
	restart();
	alarm(0);
	Handler handler = alarm_handler();
	ASSERT_NE(handler, SIG_DFL);
	for (int sig : {0, SIGHUP, SIGINT, SIGUSR1, SIGUSR2, SIGTERM, SIGCHLD, SIGALRM + 1, SIGALRM - 1}) {
		sim::Output out = sim::capture([&] { handler(sig); });
		EXPECT_EQ(out.out, "") << sig;
		EXPECT_EQ(out.err, "") << sig;
	}
	EXPECT_TRUE(sim::read_fake_lines(reboot_log).empty());
}

TEST_F(Restart, AlarmRebootsOnceAfterTwoCalls)
{
	restart();
	restart();
	sigset_t wait_mask;
	sigprocmask(SIG_SETMASK, nullptr, &wait_mask);
	sigdelset(&wait_mask, SIGALRM);
	// Returns once the handler has run: its line, sync, the C library's
	// reboot, 2 s later the system call, then back here.
	sim::Output out = sim::capture([&] { sigsuspend(&wait_mask); });
	EXPECT_EQ(out.out, reboot_line);
	EXPECT_EQ(out.err, "");
	EXPECT_EQ(sim::read_fake_lines(reboot_log), one_reboot);

	EXPECT_EQ(alarm(0), 0u) << "no second alarm pending";
	sigset_t pending;
	sigpending(&pending);
	EXPECT_FALSE(sigismember(&pending, SIGALRM));
}

} // namespace
