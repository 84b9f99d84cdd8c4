#include "library.h"

#include <climits>
#include <string>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace ctl {

namespace {

constexpr const char *library_name = "libpelorix.so";
constexpr char note_owner[] = "pelorix";
constexpr uint32_t note_version = 1;

struct NoteSearch {
	ElfW(Addr) base;
	std::string version;
};

size_t align4(size_t n) { return (n + 3) & ~size_t(3); }

// The version note in one PT_NOTE segment.
std::string version_in(const unsigned char *p, size_t size)
{
	// Sizes are padded to 4 but stored unpadded: a 12-byte header, name size 8 and descriptor size
	// 6 give a step of 12 + 8 + 8 = 28. An entry reaching past the segment ends the walk before
	// its name or descriptor is read.
	for (size_t at = 0; at + sizeof(ElfW(Nhdr)) <= size;) {
		ElfW(Nhdr) h;
		std::memcpy(&h, p + at, sizeof h);
		const unsigned char *name = p + at + sizeof h;
		const unsigned char *desc = name + align4(h.n_namesz);
		size_t next = at + sizeof h + align4(h.n_namesz) + align4(h.n_descsz);
		if (next > size)
			break;
		if (h.n_type == note_version && h.n_namesz == sizeof note_owner &&
		    std::memcmp(name, note_owner, sizeof note_owner) == 0)
			return std::string(reinterpret_cast<const char *>(desc), strnlen(reinterpret_cast<const char *>(desc), h.n_descsz));
		at = next;
	}
	return "";
}

int find_note(dl_phdr_info *info, size_t, void *data)
{
	auto *search = static_cast<NoteSearch *>(data);
	// Returning 0 moves on to the next loaded object; the 1 below ends the iteration once the
	// right one was seen, note or no note.
	if (info->dlpi_addr != search->base)
		return 0;
	for (int i = 0; i < info->dlpi_phnum && search->version.empty(); i++) {
		const ElfW(Phdr) &ph = info->dlpi_phdr[i];
		if (ph.p_type == PT_NOTE)
			search->version = version_in(reinterpret_cast<const unsigned char *>(info->dlpi_addr + ph.p_vaddr), ph.p_memsz);
	}
	return 1;
}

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
	// The guard matters because glibc's dlsym takes a null handle as RTLD_DEFAULT and would search
	// the whole process.
	return handle_ ? ::dlsym(handle_, name) : nullptr;
}

std::string Library::version() const
{
	link_map *map = nullptr;
	if (!handle_ || ::dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || !map)
		return "";
	NoteSearch search{map->l_addr, ""};
	::dl_iterate_phdr(find_note, &search);
	return search.version;
}

std::string default_library_path()
{
	char self[PATH_MAX];
	ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
	if (n > 0) {
		std::string dir(self, size_t(n));
		// "/usr/bin/pelorixctl" becomes "/usr/bin/", keeping the slash for the name to follow.
		dir.erase(dir.rfind('/') + 1);
		std::string beside = dir + library_name;
		if (::access(beside.c_str(), F_OK) == 0)
			return beside;
	}
	return library_name;
}

bool is_debug_trace(const std::string &line)
{
	// The debug level's prefix and the bridge's progress lines.
	return line.starts_with("[ DEBUG ]") || line.starts_with("Router_ubus(");
}

std::string shown_traces(const std::string &caught, Verbosity v)
{
	std::string out;
	for (size_t at = 0; at < caught.size();) {
		size_t end = caught.find('\n', at);
		std::string line = caught.substr(at, end == std::string::npos ? std::string::npos : end - at);
		at = end == std::string::npos ? caught.size() : end + 1;
		if (v == Verbosity::all || (v == Verbosity::traces && !is_debug_trace(line)))
			out += line + "\n";
	}
	return out;
}

TraceCapture::TraceCapture(Verbosity v, std::string *caught) : verbosity_(v), caught_(caught)
{
	flush_standard_streams();
	capture_ = ::memfd_create("pelorix-trace", MFD_CLOEXEC);
	if (capture_ < 0)
		return;
	saved_out_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
	saved_err_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
	::dup2(capture_, STDOUT_FILENO);
	::dup2(capture_, STDERR_FILENO);
}

TraceCapture::~TraceCapture()
{
	flush_standard_streams();
	restore(saved_out_, STDOUT_FILENO);
	restore(saved_err_, STDERR_FILENO);
	if (capture_ < 0)
		return;
	std::string caught;
	char buf[4096];
	ssize_t n;
	::lseek(capture_, 0, SEEK_SET);
	while ((n = ::read(capture_, buf, sizeof buf)) > 0)
		caught.append(buf, size_t(n));
	::close(capture_);
	std::string shown = shown_traces(caught, verbosity_);
	if (caught_)
		*caught_ += caught;
	std::fwrite(shown.data(), 1, shown.size(), stderr);
	std::fflush(stderr);
}

} // namespace ctl
