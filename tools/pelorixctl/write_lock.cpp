#include "write_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ctl {

WriteLock::~WriteLock()
{
	if (fd_ >= 0)
		::close(fd_);
}

std::string WriteLock::take(const char *path)
{
	// Never through a link: the folder may be one anybody can write.
	fd_ = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
	if (fd_ < 0)
		return std::string(path) + ": " + std::strerror(errno);
	int rc;
	while ((rc = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
	}
	return rc == 0 ? "" : std::string(path) + ": " + std::strerror(errno);
}

} // namespace ctl
