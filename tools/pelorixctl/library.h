// libpelorix.so opened as the plug-in host opens it: dlopen, then dlsym
// for each operation by name.
#pragma once

#include <string>

namespace ctl {

class Library {
public:
	Library() = default;
	~Library();
	Library(const Library &) = delete;
	Library &operator=(const Library &) = delete;

	// "" or why it cannot be loaded.
	std::string open(const std::string &path);
	void *symbol(const char *name) const;
	// The version the loaded object carries in its "pelorix" ELF note, ""
	// when it has none.
	std::string version() const;

private:
	void *handle_ = nullptr;
};

// The libpelorix.so next to this program when there is one, else the bare
// name for the dynamic loader to find.
std::string default_library_path();

// While alive, the library's standard output goes to standard error (or
// nowhere, when quiet), so the tool's own output stays clean for scripts.
class OutputDiversion {
public:
	explicit OutputDiversion(bool quiet);
	~OutputDiversion();
	OutputDiversion(const OutputDiversion &) = delete;
	OutputDiversion &operator=(const OutputDiversion &) = delete;

private:
	int saved_out_ = -1;
	int saved_err_ = -1;
};

} // namespace ctl
