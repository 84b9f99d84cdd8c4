/*
 * Replaces /run, /var and /tmp with empty tmpfs mounts and puts chosen host paths back where they
 * were. make_private_runtime drives it in a fixed order: open a descriptor on each path to keep,
 * cover the directories, build the small tree below them, then bind each descriptor back. Once a
 * directory is covered its old files can't be reached by name, so the descriptors carry them
 * across. Errors travel up as text, and the first one ends the work with earlier mounts left in
 * place.
 */
#include "mounts.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/unique.h"
#include "failure.h"

namespace {

struct PrivateDir {
	const char *path;
	const char *mode;
};

const PrivateDir private_dirs[] = {
	{"/run", "mode=0755"},
	{"/var", "mode=0755"},
	{"/tmp", "mode=1777"},
};

// Debian makes /var/run and /var/lock links into /run; keep that shape so
// /var/run/ubus/ubus.sock and /run/ubus/ubus.sock stay one file.
const char *const var_links[][2] = {
	{"/var/run", "/run"},
	{"/var/lock", "/run/lock"},
};

struct Kept {
	std::string path;
	UniqueFd fd;
};

// Strictly below: the slash test makes /tmp/a lie under /tmp, but neither /tmp itself nor /tmpfoo.
bool under(const std::string &path, const std::string &dir)
{
	return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
	       path[dir.size()] == '/';
}

bool hidden_by_private_dirs(const std::string &path)
{
	for (const PrivateDir &d : private_dirs)
		if (under(path, d.path))
			return true;
	return false;
}

// Resolved, deduplicated paths below the private dirs; a path inside another
// kept path comes along with it.
std::vector<std::string> paths_to_keep(const std::vector<std::string> &keep)
{
	std::vector<std::string> paths;
	for (const std::string &p : keep) {
		// Links are resolved first, so a link elsewhere that leads into /tmp is judged by its
		// target. A path that does not exist is skipped without an error.
		char real[PATH_MAX];
		if (p.empty() || !::realpath(p.c_str(), real))
			continue;
		if (hidden_by_private_dirs(real))
			paths.emplace_back(real);
	}
	std::sort(paths.begin(), paths.end());
	paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
	std::vector<std::string> outer;
	for (const std::string &p : paths)
		if (outer.empty() || (p != outer.back() && !under(p, outer.back())))
			outer.push_back(p);
	return outer;
}

bool make_dirs(const std::string &path, mode_t mode)
{
	// The search starts past the root slash: /tmp/a/b makes /tmp, /tmp/a and, when no slash is
	// left, the whole path.
	for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
		std::string part = path.substr(0, slash);
		if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST)
			return false;
		if (slash == std::string::npos)
			return true;
	}
}

std::string bind_back(const Kept &k)
{
	struct stat st;
	if (::fstat(k.fd.get(), &st) != 0)
		return failure("stat " + k.path);
	std::string parent = k.path.substr(0, k.path.rfind('/'));
	if (!make_dirs(parent, 0755))
		return failure("mkdir " + parent);
	// A bind mount needs a target of the same kind as its source, so a directory gets a directory
	// and anything else an empty file.
	if (S_ISDIR(st.st_mode)) {
		if (::mkdir(k.path.c_str(), 0755) != 0 && errno != EEXIST)
			return failure("mkdir " + k.path);
	} else {
		UniqueFd f(::open(k.path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
		if (!f.valid())
			return failure("create " + k.path);
	}
	// This link leads to the opened file itself, not to its name, which now falls inside the
	// tmpfs. MS_REC brings along mounts below a kept directory.
	std::string source = "/proc/self/fd/" + std::to_string(k.fd.get());
	if (::mount(source.c_str(), k.path.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
		return failure("bind " + k.path);
	return {};
}

} // namespace

std::string make_private_runtime(const std::vector<std::string> &keep)
{
	// Takes all mounts out of propagation, so those made below stay in this mount namespace.
	if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
		return failure("make / private");

	// Hold on to what must stay visible before it is covered.
	std::vector<Kept> kept;
	for (std::string &p : paths_to_keep(keep)) {
		UniqueFd fd(::open(p.c_str(), O_PATH | O_CLOEXEC));
		if (!fd.valid())
			return failure("open " + p);
		kept.push_back({std::move(p), std::move(fd)});
	}

	for (const PrivateDir &d : private_dirs)
		if (::mount("tmpfs", d.path, "tmpfs", MS_NOSUID | MS_NODEV, d.mode) != 0)
			return failure(std::string("tmpfs on ") + d.path);
	// The pid namespace's own /proc: only this sandbox's processes.
	if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
		return failure("proc on /proc");

	for (const char *dir : {"/run/lock", "/run/ubus"})
		if (::mkdir(dir, 0755) != 0)
			return failure(std::string("mkdir ") + dir);
	// mkdir's mode is cut by the umask (022 would leave 01755), so chmod sets it again.
	if (::mkdir("/var/tmp", 01777) != 0 || ::chmod("/var/tmp", 01777) != 0)
		return failure("mkdir /var/tmp");
	for (const auto &link : var_links)
		if (::symlink(link[1], link[0]) != 0)
			return failure(std::string("symlink ") + link[0]);

	// Comes after the tree is built: the mkdir and symlink calls above fail on an existing name,
	// while bind_back accepts directories that are already there.
	for (const Kept &k : kept)
		if (std::string err = bind_back(k); !err.empty())
			return err;
	return {};
}
