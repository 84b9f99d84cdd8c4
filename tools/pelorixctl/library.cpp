#include "library.h"

#include <climits>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace ctl {

namespace {

constexpr const char *kLibraryName = "libpelorix.so";

void flush_standard_streams()
{
	std::fflush(stdout);
	std::fflush(stderr);
}

void restore(int saved, int fd)
{
	if (saved < 0)
		return;
	::dup2(saved, fd);
	::close(saved);
}

} // namespace

Library::~Library()
{
	if (handle_)
		::dlclose(handle_);
}

std::string Library::open(const std::string &path)
{
	handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
	if (!handle_) {
		const char *why = ::dlerror();
		return why ? why : "cannot be loaded";
	}
	return "";
}

void *Library::symbol(const char *name) const
{
	return handle_ ? ::dlsym(handle_, name) : nullptr;
}

std::string default_library_path()
{
	char self[PATH_MAX];
	ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
	if (n > 0) {
		std::string dir(self, size_t(n));
		dir.erase(dir.rfind('/') + 1);
		std::string beside = dir + kLibraryName;
		if (::access(beside.c_str(), F_OK) == 0)
			return beside;
	}
	return kLibraryName;
}

OutputDiversion::OutputDiversion(bool quiet)
{
	flush_standard_streams();
	saved_out_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
	if (saved_out_ < 0)
		return;
	if (quiet) {
		saved_err_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
		int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
		if (null >= 0) {
			::dup2(null, STDOUT_FILENO);
			::dup2(null, STDERR_FILENO);
			::close(null);
		}
	} else {
		::dup2(STDERR_FILENO, STDOUT_FILENO);
	}
}

OutputDiversion::~OutputDiversion()
{
	flush_standard_streams();
	restore(saved_out_, STDOUT_FILENO);
	restore(saved_err_, STDERR_FILENO);
}

} // namespace ctl
