#include "programs.h"

#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

#include "common/unique.h"

namespace {

// The emulator command a cross build runs its programs with (words
// separated by spaces), empty in a native build.
const char emulator[] = PELORIX_EMULATOR;

std::vector<std::string> emulator_words()
{
	std::vector<std::string> words;
	std::istringstream in(emulator);
	for (std::string w; in >> w;)
		words.push_back(w);
	return words;
}

} // namespace

int elf_machine(const std::string &path)
{
	UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
	unsigned char head[sizeof(Elf32_Ehdr)];
	if (!fd.valid() || ::read(fd.get(), head, sizeof head) != static_cast<ssize_t>(sizeof head) ||
	    std::memcmp(head, ELFMAG, SELFMAG) != 0)
		return 0;
	// e_machine sits at the same offset in 32- and 64-bit headers.
	Elf32_Half machine;
	std::memcpy(&machine, head + offsetof(Elf32_Ehdr, e_machine), sizeof machine);
	return machine;
}

std::string find_program(const std::string &name)
{
	if (name.find('/') != std::string::npos)
		return name;
	const char *path = std::getenv("PATH");
	std::istringstream dirs(path ? path : "/usr/bin:/bin");
	for (std::string dir; std::getline(dirs, dir, ':');) {
		std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
		if (::access(candidate.c_str(), X_OK) == 0)
			return candidate;
	}
	return name;
}

Launch plan_launch(const std::vector<std::string> &argv, const std::string &preload)
{
	static const int own = elf_machine("/proc/self/exe");
	std::string program = find_program(argv[0]);
	int machine = elf_machine(program);
	if (machine == 0)
		machine = own;

	Launch l;
	l.argv = argv;
	l.preload_var = "LD_PRELOAD";
	l.preload = !preload.empty() && elf_machine(preload) == machine;
	std::vector<std::string> emu = emulator_words();
	if (machine != own && !emu.empty()) {
		emu.push_back(program);
		l.argv.erase(l.argv.begin());
		l.argv.insert(l.argv.begin(), emu.begin(), emu.end());
		// qemu-user hands this to the emulated program only.
		l.preload_var = "QEMU_SET_ENV";
	}
	return l;
}
