// pelorixctl: calls libpelorix.so's exported operations by name, as the
// plug-in host does, and prints what they return.
#include "call.h"
#include "describe.h"
#include "library.h"
#include "output.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace ctl;

enum Exit {
	kExitOk = 0,
	kExitFailed = 1,  // an operation reported a failure
	kExitUsage = 2,   // bad command line
	kExitLibrary = 3, // library not loaded, or without the operation
};

const char kUsageHead[] =
	"usage: pelorixctl [options] OPERATION [ARGS...] [+ OPERATION [ARGS...]]...\n"
	"       pelorixctl [options] list [FAMILY]\n"
	"       pelorixctl help OPERATION    (or: pelorixctl OPERATION --help)\n"
	"\n"
	"Loads libpelorix.so as the plug-in host does, calls the operation with\n"
	"the arguments typed as its declaration says, and prints the status and\n"
	"every field of what it filled in.\n"
	"\n"
	"options:\n"
	"  --lib PATH       library to load (default: libpelorix.so beside this\n"
	"                   program if there is one, else the installed one)\n"
	"  --json           one JSON object per call, one a line\n"
	"  --yes            allow operations that change a real router for good:\n"
	"                   ";
const char kUsageTail[] =
	"\n"
	"  --show-secrets   print passwords and keys instead of ********\n"
	"  -q, --quiet      drop the library's own trace lines (else on stderr)\n"
	"  -h, --help       this text\n"
	"\n"
	"arguments: integers (decimal, 0x hex), texts, MACs (aa:bb:cc:dd:ee:ff,\n"
	"aa-bb-.. or 12 digits), IPv4 addresses (a.b.c.d), records as FIELD=VALUE\n"
	"pairs (fields not given are 0). A lone '+' separates calls made one after\n"
	"the other in one process, so what the library keeps in memory (display\n"
	"name, saved device names, full-load mode) carries over to the next call.\n"
	"\n"
	"exit status: 0 every call succeeded; 1 an operation reported a failure\n"
	"(its result is printed); 2 bad command line (unknown operation, wrong\n"
	"arguments, missing --yes); 3 the library could not be loaded or lacks\n"
	"the operation.\n";

// The operations --yes allows are the tables' own.
std::string usage()
{
	std::string lasting;
	for (const Op &op : catalog())
		if (op.lasting)
			lasting += (lasting.empty() ? "" : ", ") + std::string(op.name);
	return kUsageHead + lasting + kUsageTail;
}

struct Options {
	std::string lib;
	bool json = false;
	bool yes = false;
	bool quiet = false;
	DecodeOptions decode;
	std::vector<std::string> words; // the operation and what follows
};

struct Request {
	const Op *op;
	std::vector<std::string> args;
};

int usage_error(const std::string &why)
{
	std::fprintf(stderr, "pelorixctl: %s\n", why.c_str());
	return kExitUsage;
}

// "" or why the options are refused; -h or --help sets help.
std::string parse_options(int argc, char **argv, Options &o, bool &help)
{
	int i = 1;
	for (; i < argc; i++) {
		std::string a = argv[i];
		if (a.empty() || a[0] != '-')
			break;
		if (a == "--lib") {
			if (++i >= argc)
				return "--lib needs a path";
			o.lib = argv[i];
		} else if (a == "--json") {
			o.json = true;
		} else if (a == "--yes") {
			o.yes = true;
		} else if (a == "--show-secrets") {
			o.decode.show_secrets = true;
		} else if (a == "-q" || a == "--quiet") {
			o.quiet = true;
		} else if (a == "-h" || a == "--help") {
			help = true;
		} else {
			return "unknown option '" + a + "' (pelorixctl --help)";
		}
	}
	o.words.assign(argv + i, argv + argc);
	return "";
}

void print(const Options &o, const Value &v)
{
	std::string text = o.json ? to_json(v) + "\n" : to_table(v);
	std::fputs(text.c_str(), stdout);
}

const char kListUsage[] =
	"usage: pelorixctl [--json] list [FAMILY]\n"
	"Lists the operations, family by family, with their arguments; FAMILY is\n"
	"one of the names the full list shows (identity, wifi, devices, ...).\n";

// help TOPIC: the tool itself, list, or one operation.
int show_help(const std::string &topic)
{
	if (topic == "help") {
		std::fputs(usage().c_str(), stdout);
		return kExitOk;
	}
	if (topic == "list") {
		std::fputs(kListUsage, stdout);
		return kExitOk;
	}
	const Op *op = find_op(topic);
	if (!op)
		return usage_error("unknown operation '" + topic + "' (pelorixctl list shows them)");
	std::fputs(op_help(*op).c_str(), stdout);
	return kExitOk;
}

int show_list(const Options &o)
{
	if (o.words.size() > 2)
		return usage_error("list takes at most one family");
	std::string family = o.words.size() > 1 ? o.words[1] : "";
	if (family == "--help" || family == "-h")
		return show_help("list");
	Value v = list_value(family);
	if (v.member("operations")->items.empty())
		return usage_error("no family '" + family + "' (pelorixctl list shows them)");
	if (o.json)
		print(o, v);
	else
		std::fputs(list_table(family).c_str(), stdout);
	return kExitOk;
}

// The calls of the command line, split at "+".
std::string split_requests(const std::vector<std::string> &words, std::vector<Request> &out)
{
	std::vector<std::string> current;
	auto flush = [&]() -> std::string {
		if (current.empty())
			return "an empty call around '+'";
		const Op *op = find_op(current[0]);
		if (!op)
			return "unknown operation '" + current[0] + "' (pelorixctl list shows them)";
		out.push_back({op, {current.begin() + 1, current.end()}});
		current.clear();
		return "";
	};
	for (const std::string &w : words) {
		if (w != "+") {
			current.push_back(w);
			continue;
		}
		if (std::string why = flush(); !why.empty())
			return why;
	}
	return flush();
}

// The host's start and stop calls, through their own table rows.
void lifecycle(const Library &lib, const char *name, bool quiet)
{
	const Op *op = find_op(name);
	void *fn = lib.symbol(name);
	if (!op || !fn)
		return;
	std::vector<Slot> none;
	OutputDiversion divert(quiet);
	op->invoke(fn, none);
}

int run(const Options &o, std::vector<Request> &requests)
{
	std::vector<Call> calls(requests.size());
	for (size_t i = 0; i < requests.size(); i++) {
		const Op &op = *requests[i].op;
		if (requests[i].args.size() == 1 && (requests[i].args[0] == "--help" || requests[i].args[0] == "-h"))
			return show_help(op.name);
		if (std::string why = prepare(op, requests[i].args, calls[i]); !why.empty())
			return usage_error(std::string(op.name) + ": " + why + "\nusage: pelorixctl " + op_usage(op));
		if (op.lasting && !o.yes)
			return usage_error(std::string(op.name) +
					   " changes a real router for good; add --yes to run it");
	}

	Library lib;
	std::string path = o.lib.empty() ? default_library_path() : o.lib;
	if (std::string why = lib.open(path); !why.empty()) {
		std::fprintf(stderr, "pelorixctl: cannot load %s: %s\n", path.c_str(), why.c_str());
		return kExitLibrary;
	}
	std::vector<void *> symbols;
	for (const Request &r : requests) {
		void *fn = lib.symbol(r.op->name);
		if (!fn) {
			std::fprintf(stderr, "pelorixctl: %s has no operation %s\n", path.c_str(), r.op->name);
			return kExitLibrary;
		}
		symbols.push_back(fn);
	}

	lifecycle(lib, "pelorix_init", o.quiet);
	int status = kExitOk;
	for (size_t i = 0; i < calls.size(); i++) {
		Returned r;
		{
			OutputDiversion divert(o.quiet);
			r = calls[i].op->invoke(symbols[i], calls[i].slots);
		}
		if (failed(*calls[i].op, r))
			status = kExitFailed;
		print(o, decode(calls[i], r, o.decode));
		std::fflush(stdout);
	}
	lifecycle(lib, "pelorix_fini", o.quiet);
	return status;
}

} // namespace

int main(int argc, char **argv)
{
	Options o;
	bool help = false;
	if (std::string why = parse_options(argc, argv, o, help); !why.empty())
		return usage_error(why);
	if (help)
		return show_help(o.words.empty() ? "help" : o.words[0]);
	if (o.words.empty()) {
		std::fputs(usage().c_str(), stderr);
		return kExitUsage;
	}
	if (o.words[0] == "help")
		return show_help(o.words.size() > 1 ? o.words[1] : "help");
	if (o.words[0] == "list")
		return show_list(o);

	std::vector<Request> requests;
	if (std::string why = split_requests(o.words, requests); !why.empty())
		return usage_error(why);
	return run(o, requests);
}
