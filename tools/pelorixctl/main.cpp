// pelorixctl: calls libpelorix.so's exported operations by name, as the
// plug-in host does, and prints what they return.
#include "call.h"
#include "current.h"
#include "describe.h"
#include "doctor.h"
#include "left_out.h"
#include "library.h"
#include "broker.h"
#include "options.h"
#include "outcome.h"
#include "output.h"
#include "status.h"
#include "text.h"
#include "write_lock.h"

#include "pelorix.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace ctl;

enum Exit {
	exit_ok = 0,
	exit_failed = 1,  // an operation reported a failure
	exit_usage = 2,   // bad command line
	exit_library = 3, // library not loaded, or without the operation
	exit_unmatched = 4, // the call ran but matched nothing (no such entry or device)
};

const char usage_head[] =
	"usage: pelorixctl [options] OPERATION [ARGS...] [+ OPERATION [ARGS...]]...\n"
	"       pelorixctl [options] list [FAMILY]\n"
	"       pelorixctl help OPERATION    (or: pelorixctl OPERATION --help)\n"
	"       pelorixctl [-s PATH] [--json] doctor\n"
	"\n"
	"Loads libpelorix.so as the plug-in host does, calls the operation with\n"
	"the arguments typed as its declaration says, and prints the status and\n"
	"every field of what it filled in.\n"
	"\n";
const char doctor_usage[] =
	"doctor checks a live router against what the library expects, without\n"
	"changing it: the broker answers; every daemon object the library uses\n"
	"exists; every reply its getters read comes within the time-out with each\n"
	"field, of the type, the library's own reply tables name; the four radios\n"
	"answer the driver's name ioctl and list their private commands; the kernel\n"
	"module's netlink protocols open (nothing is sent); the /proc and firmware\n"
	"files the library reads exist and parse. Exit 0 when all hold, else 1.\n"
	"\n";
const char usage_yes[] =
	"  --yes            allow operations that change a real router for good:\n"
	"                   ";
const char usage_tail[] =
	"\n"
	"\n"
	"arguments: integers (decimal, 0x hex), texts, MACs (aa:bb:cc:dd:ee:ff,\n"
	"aa-bb-.. or 12 digits), IPv4 addresses (a.b.c.d), records as FIELD=VALUE\n"
	"pairs or one JSON object as ubus call takes it ('{\"index\":1,...}';\n"
	"FIELD_hex gives a text's bytes in hex, as --json prints them; a code by\n"
	"number or name). A record setter reads the record first and changes only\n"
	"the fields given (--replace: the rest 0, as the library takes it). Every\n"
	"value is checked before any call against its rule (OPERATION --help lists\n"
	"them); a refusal reads \"FIELD: RULE, got VALUE\". A lone '+'\n"
	"separates calls made one after the other in one process, so what the\n"
	"library keeps in memory (display name, saved device names, full-load\n"
	"mode) carries over to the next call; a chain stops at the first call\n"
	"that fails, unless -k.\n"
	"\n"
	"results: \"status\" with its name beside it (0 ok, 1 failed, 2\n"
	"out_of_range, 3 bad_index, 4 not_found, 5 refused, 65535 system_error;\n"
	"a family may name a code its own way) for operations that return a\n"
	"status, \"result\" for the others. A failure is also summed up on stderr.\n"
	"Codes print by name (in JSON as NAME_name beside the number), MACs as\n"
	"aa:bb:cc:dd:ee:ff, signals in dBm.\n"
	"\n"
	"exit status: 0 every call succeeded; 1 an operation reported a failure\n"
	"(its result is printed), or the record a setter keeps could not be\n"
	"read (a read that failed, came back empty, or lacks a field the write\n"
	"needs); 2 bad command line (unknown operation, wrong arguments, a value\n"
	"breaking its rule, a read-only field changed, missing --yes); 3 the\n"
	"library could not be loaded (--version too) or lacks the operation; 4 the\n"
	"call ran but matched nothing: no blacklist entry for del_dev_black_list's\n"
	"MAC, no listed device for a device figure (get_dev_*_bw, get_dev_speed).\n"
	"Scripts read the status itself from --json (ubus call's status as exit\n"
	"code would not fit: statuses run to 65535). No arguments is help.\n"
	"\n"
	"Record setters (and set_dns, set_router_pppoe_conf) hold the lock\n"
	"/var/run/pelorixctl.lock from their read to their write, so two\n"
	"pelorixctl writing one record never lose a change.\n";

// The operations --yes allows are the tables' own.
std::string usage()
{
	std::string lasting;
	// Marking a row as lasting in its table is enough to list it here, and run() tests the same
	// flag, so the help and the check cannot drift apart.
	for (const Op &op : catalog())
		if (op.lasting)
			lasting += (lasting.empty() ? "" : ", ") + std::string(op.name);
	return usage_head + std::string(doctor_usage) + options_help + usage_yes + lasting + usage_tail;
}

// One call of the chain. The row belongs to the catalog and is only pointed at; args holds the
// words after the operation's name.
struct Request {
	const Op *op;
	std::vector<std::string> args;
};

// Returns the exit status as well as printing, so a caller can report and leave in one return
// statement.
int usage_error(const std::string &why)
{
	std::fprintf(stderr, "pelorixctl: %s\n", why.c_str());
	return exit_usage;
}

void print(const Options &o, const Value &v)
{
	std::string text = o.json ? to_json(v, o.pretty) + "\n" : to_table(v);
	std::fputs(text.c_str(), stdout);
}

const char list_usage[] =
	"usage: pelorixctl [--json] list [FAMILY]\n"
	"Lists the operations, family by family, with their arguments; FAMILY is\n"
	"one of the names the full list shows (identity, wifi, devices, ...).\n";

std::vector<std::string> operation_names()
{
	std::vector<std::string> names;
	for (const Op &op : catalog())
		names.push_back(op.name);
	return names;
}

// An export left out on purpose says why; anything else is unknown.
std::string unknown_operation(const std::string &name)
{
	// Looked up before the spelling hint, so a name that does exist in the library gets its reason
	// and not a suggestion of some other operation.
	if (const LeftOut *l = find_left_out(name))
		return name + " is exported by the library but not offered here: " + l->reason;
	return "unknown operation '" + name + "'" + did_you_mean(name, operation_names()) +
	       " (pelorixctl list shows them)";
}

// help TOPIC: the tool itself, list, doctor, or one operation.
int show_help(const std::string &topic)
{
	// These words are matched before the catalog is searched, so they take precedence over an
	// operation of the same name.
	const std::pair<const char *, std::string> topics[] = {
		{"help", usage()},
		{"list", list_usage},
		{"doctor", "usage: pelorixctl [-s PATH] [--json|--pretty] doctor\n" + std::string(doctor_usage)},
	};
	for (const auto &[name, text] : topics)
		if (topic == name) {
			std::fputs(text.c_str(), stdout);
			return exit_ok;
		}
	const Op *op = find_op(topic);
	if (!op)
		return usage_error(unknown_operation(topic));
	std::fputs(op_help(*op).c_str(), stdout);
	return exit_ok;
}

std::string family_list()
{
	std::string list;
	for (const std::string &f : family_names())
		list += (list.empty() ? "" : ", ") + f;
	return list;
}

int show_list(const Options &o)
{
	// words[0] is "list" itself, so two words already mean one family.
	if (o.words.size() > 2)
		return usage_error("list takes at most one family");
	std::string family = o.words.size() > 1 ? o.words[1] : "";
	if (family == "--help" || family == "-h")
		return show_help("list");
	// Built even when the plain table is wanted, because an empty operations array is how an
	// unknown family is recognised.
	Value v = list_value(family);
	if (v.member("operations")->items.empty())
		return usage_error("no family '" + family + "'" + did_you_mean(family, family_names()) + "; the families: " +
				   family_list());
	if (o.json)
		print(o, v);
	else
		std::fputs(list_table(family).c_str(), stdout);
	return exit_ok;
}

int run_doctor(const Options &o)
{
	if (o.words.size() == 1)
		return doctor(o);
	if (o.words.size() == 2 && (o.words[1] == "--help" || o.words[1] == "-h"))
		return show_help("doctor");
	return usage_error("doctor takes no arguments (pelorixctl help doctor)");
}

// The calls of the command line, split at "+".
std::string split_requests(const std::vector<std::string> &words, std::vector<Request> &out)
{
	std::vector<std::string> current;
	// Turns the words gathered so far into one Request and clears them for the next call. With "a
	// x + b" it runs at the '+', storing a with {x}, and again at the end, storing b with no
	// arguments. A leading, doubled or trailing '+' leaves nothing gathered and is reported as an
	// empty call.
	auto flush = [&]() -> std::string {
		if (current.empty())
			return "an empty call around '+'";
		const Op *op = find_op(current[0]);
		// An option after a '+' gets the hint an option after any call gets.
		if (!op && !out.empty() && is_option(current[0]))
			return "unexpected argument '" + current[0] + "' (options go before the operation)";
		if (!op)
			return unknown_operation(current[0]);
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
void lifecycle(const Library &lib, const char *name, Verbosity v)
{
	// A missing row or export is passed over silently, so a library without these calls still
	// works. The slot list is empty, and invoke reads one slot for each C parameter, so only rows
	// without parameters may be run this way. The result is dropped.
	const Op *op = find_op(name);
	void *fn = lib.symbol(name);
	if (!op || !fn)
		return;
	std::vector<Slot> none;
	TraceCapture traces(v);
	op->invoke(fn, none);
}

// The failure of one call in words, for standard error.
std::string failure_text(const Op &op, const Returned &r)
{
	std::string at = "pelorixctl: " + std::string(op.name) + " failed: ";
	// Only a status has a name and meaning to look up. For the other kinds a negative signed
	// result such as -1 is shown as the bare number, and anything else is put down to the driver.
	if (op.result != ResultKind::Status)
		return at + (r.is_signed && r.s < 0 ? "result " + std::to_string(r.s)
						     : "the driver refused or did not finish (result " +
							       std::to_string(r.s) + ")");
	StatusName n = op_status(op.name, op.family, status_code(r));
	return at + "status " + std::to_string(status_code(r)) + " " + n.name + " (" + n.meaning + ")";
}

// After a failure: say so on standard error, and name the socket when no
// broker listens there (the usual reason every daemon call fails).
// When the broker answers, the library's traces name an object it could
// not look up (the daemon is not running, or not all of it).
void report_failure(const Op &op, const Returned &r, const std::string &traces, bool &broker_checked)
{
	std::fprintf(stderr, "%s\n", failure_text(op, r).c_str());
	if (broker_checked)
		return;
	broker_checked = true;
	std::string socket = broker_socket();
	if (!broker_answers(socket))
		std::fprintf(stderr, "pelorixctl: no broker answers at %s (-s PATH names another socket)\n",
			     socket.c_str());
	else if (std::string object = missing_object(traces); !object.empty())
		std::fprintf(stderr, "pelorixctl: object %s not found on the bus at %s (is the daemon running?)\n",
			     object.c_str(), socket.c_str());
}

// Whether a call reads what it will write back.
bool reads_first(const Op &op)
{
	for (const Param &p : op.params)
		if (p.getter)
			return true;
	return false;
}

// Both versions; exit_library when the library cannot be loaded.
int show_version(const Options &o)
{
	std::string path = o.lib.empty() ? default_library_path() : o.lib;
	Library lib;
	// The order of the two declarators counts: open() runs before version(). After a failed open
	// version() gives "", and the reason replaces it below.
	std::string why = lib.open(path), loaded = lib.version();
	if (!why.empty())
		loaded = "not loaded: " + why;
	else if (loaded.empty())
		loaded = "unknown (no version note)";
	std::printf("pelorixctl " PELORIX_VERSION_STRING "\nlibpelorix %s (%s)\n", loaded.c_str(), path.c_str());
	return why.empty() ? exit_ok : exit_library;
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
		if (std::string why = o.replace ? check_replaced(calls[i]) : ""; !why.empty())
			return usage_error(std::string(op.name) + ": " + why);
	}

	Library lib;
	std::string path = o.lib.empty() ? default_library_path() : o.lib;
	if (std::string why = lib.open(path); !why.empty()) {
		std::fprintf(stderr, "pelorixctl: cannot load %s: %s\n", path.c_str(), why.c_str());
		return exit_library;
	}
	std::vector<void *> symbols;
	for (const Request &r : requests) {
		void *fn = lib.symbol(r.op->name);
		if (!fn) {
			std::fprintf(stderr, "pelorixctl: %s has no operation %s\n", path.c_str(), r.op->name);
			return exit_library;
		}
		symbols.push_back(fn);
	}

	WriteLock lock;
	for (const Request &r : requests)
		if (reads_first(*r.op) && !o.replace) {
			if (std::string why = lock.take(); !why.empty())
				std::fprintf(stderr, "pelorixctl: cannot take the write lock %s; another pelorixctl may "
						     "write between this read and write\n", why.c_str());
			break;
		}
	lifecycle(lib, "pelorix_init", o.verbosity);
	int status = exit_ok;
	bool broker_checked = false;
	for (size_t i = 0; i < calls.size(); i++) {
		if (std::string warning = name_warning(calls[i]); !warning.empty())
			std::fprintf(stderr, "pelorixctl: %s: warning: %s\n", calls[i].op->name, warning.c_str());
		Returned r;
		Completion kept = Completion::ready;
		std::string why, traced;
		{
			TraceCapture traces(o.verbosity, &traced);
			if (!o.replace)
				kept = keep_fields(lib, calls[i], why);
			if (kept == Completion::ready)
				r = calls[i].op->invoke(symbols[i], calls[i].slots);
		}
		if (kept != Completion::ready)
			std::fprintf(stderr, "pelorixctl: %s: %s\n", calls[i].op->name, why.c_str());
		if (kept == Completion::unchanged)
			continue;
		if (kept != Completion::ready) {
			status = kept == Completion::refused ? exit_usage : exit_failed;
			break;
		}
		bool bad = failed(calls[i], r);
		std::string none = bad ? "" : unmatched(lib, calls[i], r, traced, o.verbosity);
		Value shown = decode(calls[i], r, o.decode);
		for (Member &m : shown.members)
			if (!none.empty() && m.first == "result")
				m.second.note = "no such entry or device";
		print(o, shown);
		std::fflush(stdout);
		if (!none.empty()) {
			std::fprintf(stderr, "pelorixctl: %s: %s\n", calls[i].op->name, none.c_str());
			status = exit_unmatched;
		}
		if (!bad && none.empty())
			continue;
		if (!bad) {
			if (o.keep_going || i + 1 == calls.size())
				continue;
			std::fprintf(stderr, "pelorixctl: chain stopped after %s; %zu call(s) not run (-k runs them)\n",
				     calls[i].op->name, calls.size() - i - 1);
			break;
		}
		status = exit_failed;
		report_failure(*calls[i].op, r, traced, broker_checked);
		if (!o.keep_going && i + 1 < calls.size()) {
			std::fprintf(stderr, "pelorixctl: chain stopped after %s; %zu call(s) not run (-k runs them)\n",
				     calls[i].op->name, calls.size() - i - 1);
			break;
		}
	}
	lifecycle(lib, "pelorix_fini", o.verbosity);
	return status;
}

} // namespace

int main(int argc, char **argv)
{
	Options o;
	if (std::string why = parse_options(argc, argv, o); !why.empty())
		return usage_error(why);
	if (o.version)
		return show_version(o);
	if (o.help)
		return show_help(o.words.empty() ? "help" : o.words[0]);
	if (o.words.empty())
		return show_help("help");
	if (!o.socket.empty())
		::setenv(PELORIX_UBUS_SOCKET_ENV, o.socket.c_str(), 1);
	if (o.words[0] == "help")
		return show_help(o.words.size() > 1 ? o.words[1] : "help");
	if (o.words[0] == "list")
		return show_list(o);
	if (o.words[0] == "doctor")
		return run_doctor(o);

	std::vector<Request> requests;
	if (std::string why = split_requests(o.words, requests); !why.empty())
		return usage_error(why);
	return run(o, requests);
}
