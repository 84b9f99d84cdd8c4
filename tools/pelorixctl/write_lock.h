// One pelorixctl at a time between a record's read and its write: two
// setters of the same record would each write back what the other is
// changing. The lock is the router's, in /var/run, taken by every call of
// a command line that reads before it writes, and released at exit.
#pragma once

#include <string>

namespace ctl {

constexpr const char *write_lock_path = "/var/run/pelorixctl.lock";

class WriteLock {
public:
	WriteLock() = default;
	~WriteLock();
	WriteLock(const WriteLock &) = delete;
	WriteLock &operator=(const WriteLock &) = delete;

	// Waits for the lock: "" or why it cannot be had.
	std::string take(const char *path = write_lock_path);

private:
	int fd_ = -1;
};

} // namespace ctl
