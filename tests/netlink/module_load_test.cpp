// The first redirection request of a process loads the kernel module, once,
// even when several arrive together and even when the load fails.

#include "support/fake_netlink.h"
#include "pelorix.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(ModuleLoad, OnlyTheFirstRequestLoads)
{
	fake_kernel::install_insmod(1);
	testing::internal::CaptureStdout();
	std::vector<std::thread> first;
	for (int i = 0; i < 4; i++)
		first.emplace_back([] { EXPECT_EQ(set_redirection(""), 0); });
	for (auto &t : first)
		t.join();
	// Through the shell helper, which traces the command.
	EXPECT_THAT(testing::internal::GetCapturedStdout(),
		    testing::HasSubstr("cmd : insmod /usr/lib/modules/pelorix_kernel/pelorix_kernel.ko\n"));
	EXPECT_EQ(fake_kernel::insmod_calls(), "/usr/lib/modules/pelorix_kernel/pelorix_kernel.ko\n");
	EXPECT_EQ(fake_kernel::messages(17).size(), 4u);

	EXPECT_EQ(set_redirection("portal.example"), 0);
	EXPECT_EQ(fake_kernel::insmod_calls(), "/usr/lib/modules/pelorix_kernel/pelorix_kernel.ko\n");
	EXPECT_EQ(fake_kernel::messages(17).size(), 5u);
}

} // namespace
