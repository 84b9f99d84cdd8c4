/*
 * Looks up the folder and opens the file anew on each call, so a control file counts as soon as it
 * appears. A line that cannot be logged is dropped without an error.
 */
#include "fake_files.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace fake {

const char *dir()
{
	const char *d = std::getenv("PELORIX_FAKE_DIR");
	return d && *d ? d : nullptr;
}

std::string path(const std::string &name)
{
	return std::string(dir()) + "/" + name;
}

bool read(const std::string &name, std::string &out)
{
	FILE *f = std::fopen(path(name).c_str(), "rb");
	if (!f)
		return false;
	std::string text;
	char buf[512];
	size_t n;
	while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
		text.append(buf, n);
	std::fclose(f);
	out = std::move(text);
	return true;
}

void append(const std::string &name, const std::string &line)
{
	// O_APPEND finds the end as part of each write, so processes do not overwrite each other's
	// lines.
	int fd = ::open(path(name).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
	if (fd < 0)
		return;
	ssize_t ignored = ::write(fd, line.data(), line.size());
	(void)ignored;
	::close(fd);
}

} // namespace fake
