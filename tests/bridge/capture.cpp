/*
 * Runs a call with standard output and standard error pointed at temporary files and returns what
 * it wrote. The streams are flushed before and after the call, so earlier text stays out and the
 * call's own text is in the files when they are read.
 */
#include "reply.h"

#include <cstdio>
#include <unistd.h>

namespace bridge_test {

namespace {

class Redirect {
public:
	Redirect(int fd) : fd_(fd), file_(std::tmpfile()), saved_(::dup(fd))
	{
		::dup2(::fileno(file_), fd_);
	}
	~Redirect()
	{
		if (saved_ >= 0) {
			::dup2(saved_, fd_);
			::close(saved_);
		}
		if (file_)
			std::fclose(file_);
	}
	std::string text()
	{
		std::string s;
		std::rewind(file_);
		char chunk[4096];
		size_t n;
		while ((n = std::fread(chunk, 1, sizeof(chunk), file_)) > 0)
			s.append(chunk, n);
		return s;
	}

private:
	int fd_;
	FILE *file_;
	int saved_;
};

} // namespace

Output capture(const std::function<void()> &call)
{
	std::fflush(stdout);
	std::fflush(stderr);
	Output o;
	{
		Redirect out(STDOUT_FILENO), err(STDERR_FILENO);
		call();
		std::fflush(stdout);
		std::fflush(stderr);
		o.out = out.text();
		o.err = err.text();
	}
	return o;
}

} // namespace bridge_test
