/*
 * Runs a call with standard output and error pointed at temporary files, then returns their
 * contents. The streams are flushed before the switch, to keep earlier text out, and again after
 * the call, to get buffered text into the files before they are read.
 */
#include "support/capture.h"

#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <unistd.h>

namespace sim {
namespace {

// Points one descriptor at a temporary file until destroyed.
class Redirect {
public:
	explicit Redirect(int fd) : fd_(fd), file_(std::tmpfile()), saved_(::dup(fd))
	{
		if (!file_ || saved_ < 0 || ::dup2(::fileno(file_), fd_) < 0)
			throw std::runtime_error("capture: cannot redirect output");
	}
	~Redirect()
	{
		// Also covers a call that throws. After finish() it does nothing, since saved_ is already
		// -1.
		restore();
		if (file_)
			std::fclose(file_);
	}
	Redirect(const Redirect &) = delete;
	Redirect &operator=(const Redirect &) = delete;

	std::string finish()
	{
		restore();
		std::string text;
		// The duplicated descriptor shares its offset with file_, so after the writes it stands at
		// the end.
		std::rewind(file_);
		char buf[4096];
		size_t n;
		while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0)
			text.append(buf, n);
		return text;
	}

private:
	void restore()
	{
		if (saved_ >= 0) {
			::dup2(saved_, fd_);
			::close(saved_);
			saved_ = -1;
		}
	}

	int fd_;
	FILE *file_;
	int saved_;
};

void flush_all()
{
	std::cout.flush();
	std::cerr.flush();
	std::fflush(stdout);
	std::fflush(stderr);
}

} // namespace

Output capture(const std::function<void()> &call)
{
	flush_all();
	Redirect out(STDOUT_FILENO);
	Redirect err(STDERR_FILENO);
	call();
	flush_all();
	return {out.finish(), err.finish()};
}

} // namespace sim
