/*
 * Points descriptor 1 at /dev/null and later back at a saved duplicate.
 */
#include "support/quiet.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace bench {

QuietStdout::QuietStdout()
{
	std::fflush(stdout);
	saved_ = dup(STDOUT_FILENO);
	int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
	if (null >= 0) {
		dup2(null, STDOUT_FILENO);
		close(null);
	}
}

QuietStdout::~QuietStdout()
{
	// Text buffered meanwhile must drain before the real output returns.
	std::fflush(stdout);
	if (saved_ >= 0) {
		dup2(saved_, STDOUT_FILENO);
		close(saved_);
	}
}

} // namespace bench
