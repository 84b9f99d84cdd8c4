/*
 * Writes small shell scripts into a bin folder and changes this process's own PATH, so programs
 * started later find the scripts before the real ones. The scripts locate their record files
 * through PELORIX_FAKE_DIR, which must be in their environment.
 */
#include "stand_ins.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/unique.h"
#include "failure.h"

namespace {

struct StandIn {
	const char *name;
	const char *script;
};

const StandIn stand_ins[] = {
	{"insmod",
	 "#!/bin/sh\n"
	 "# The simulated router's insmod: records the call, loads nothing.\n"
	 "echo \"$*\" >> \"$PELORIX_FAKE_DIR/insmod.calls\"\n"
	 "status=0\n"
	 "[ -f \"$PELORIX_FAKE_DIR/insmod.status\" ] && read -r status < \"$PELORIX_FAKE_DIR/insmod.status\"\n"
	 "exit \"$status\"\n"},
};

bool write_program(const std::string &path, const std::string &text)
{
	UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755));
	return fd.valid() &&
	       ::write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

} // namespace

std::string install_stand_ins(const std::string &fake_dir)
{
	std::string bin = fake_dir + "/bin";
	// An existing bin folder is an error too, so each call needs a fake_dir without one.
	if (::mkdir(bin.c_str(), 0755) != 0)
		return failure("mkdir " + bin);
	for (const StandIn &s : stand_ins)
		if (!write_program(bin + "/" + s.name, s.script))
			return failure("write " + bin + "/" + s.name);
	const char *path = std::getenv("PATH");
	// An empty PATH counts as unset. The text is copied before setenv replaces the variable it
	// came from.
	std::string search = bin + ":" + (path && *path ? path : "/usr/bin:/bin");
	::setenv("PATH", search.c_str(), 1);
	return {};
}
