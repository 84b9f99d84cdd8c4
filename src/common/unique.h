// Owners for descriptors and streams, so every path closes what it opened.
#pragma once

#include <cstdio>
#include <memory>
#include <unistd.h>

// Sole owner of one descriptor, with -1 for none; it moves but does not copy, so no two owners
// close the same number.
class UniqueFd {
public:
	UniqueFd() = default;
	explicit UniqueFd(int fd) : fd_(fd) {}
	~UniqueFd() { reset(); }
	UniqueFd(UniqueFd &&o) noexcept : fd_(o.release()) {}
	UniqueFd &operator=(UniqueFd &&o) noexcept
	{
		// Without this test a self-move would close the descriptor and keep -1.
		if (this != &o) {
			reset();
			fd_ = o.release();
		}
		return *this;
	}
	UniqueFd(const UniqueFd &) = delete;
	UniqueFd &operator=(const UniqueFd &) = delete;

	int get() const { return fd_; }
	bool valid() const { return fd_ >= 0; }
	int release()
	{
		int fd = fd_;
		fd_ = -1;
		return fd;
	}
	void reset(int fd = -1)
	{
		if (fd_ >= 0)
			::close(fd_);
		fd_ = fd;
	}

private:
	int fd_ = -1;
};

// unique_ptr skips its deleter for null, so fclose gets an open stream.
struct FileCloser {
	void operator()(FILE *f) const { std::fclose(f); }
};
using UniqueFile = std::unique_ptr<FILE, FileCloser>;

