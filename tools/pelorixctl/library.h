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

// How much of the library's own trace the tool shows on standard error.
enum class Verbosity {
	quiet,   // nothing (the default)
	traces,  // every line but the debug ones (-v)
	all,     // every line (-vv)
};

// While alive, what the library writes on standard output and standard
// error is caught; at the end the lines the verbosity asks for go to
// standard error, each with its line end, so a trace without one never
// joins the tool's next line and the tool's own output stays clean.
class TraceCapture {
public:
	// caught, when given, receives every line caught, shown or not.
	explicit TraceCapture(Verbosity v, std::string *caught = nullptr);
	~TraceCapture();
	TraceCapture(const TraceCapture &) = delete;
	TraceCapture &operator=(const TraceCapture &) = delete;

private:
	Verbosity verbosity_;
	std::string *caught_;
	int capture_ = -1;
	int saved_out_ = -1;
	int saved_err_ = -1;
};

// Whether a caught line is one of the library's debug traces, shown
// only with -vv.
bool is_debug_trace(const std::string &line);

// The lines of caught text the verbosity shows, each ending in a line end.
std::string shown_traces(const std::string &caught, Verbosity v);

} // namespace ctl
