// The single-instance lock under the sandbox's private /var/run.
#include "pelorix.h"

#include "support/files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using sim::read_file;

// already_running(name) in a fresh process; its result as the exit status.
int in_child(const char *name)
{
	pid_t pid = ::fork();
	if (pid == 0)
		::_exit(already_running(name));
	int status = 0;
	::waitpid(pid, &status, 0);
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Record locks belong to the process and go with the first close of any of
// its descriptors of the file, so the holder reads the pid file last.
TEST(PidLock, FirstHolderWinsOthersAreTold)
{
	EXPECT_EQ(in_child("/usr/bin/free-name"), 0) << "nobody holds it";

	ASSERT_EQ(already_running("/usr/bin/svc"), 0);
	EXPECT_EQ(in_child("svc"), 1);
	EXPECT_EQ(in_child("/other/path/svc"), 1);
	EXPECT_EQ(in_child("svc2"), 0);
	// Asking again from the holder keeps the lock.
	EXPECT_EQ(already_running("svc"), 0);
	EXPECT_EQ(in_child("svc"), 1);
	EXPECT_EQ(read_file("/var/run/svc.pid"), std::to_string(::getpid()) + std::string(1, '\0'));
}

TEST(PidLock, StalePidFileIsTakenOver)
{
	std::ofstream("/var/run/stale.pid") << "999999 and more text";
	ASSERT_EQ(already_running("stale"), 0);
	EXPECT_EQ(read_file("/var/run/stale.pid"), std::to_string(::getpid()) + std::string(1, '\0'));
}

TEST(PidLockDeathTest, UnopenablePidFileEndsTheProcess)
{
	ASSERT_EQ(::mkdir("/var/run/dir.pid", 0755), 0);
	EXPECT_EXIT(already_running("dir"), ::testing::ExitedWithCode(1), "open\\(\\)");
}

} // namespace
