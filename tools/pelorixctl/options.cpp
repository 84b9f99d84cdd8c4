#include "options.h"

#include <cstring>

namespace ctl {

namespace {

enum class Takes { Nothing, Path };

struct OptionRow {
	const char *short_name; // "" when there is none
	const char *long_name;
	Takes takes;
	// A plain function pointer, so a setter must be a lambda without captures. Rows that take
	// nothing get an empty value.
	void (*set)(Options &, const std::string &value);
};

// One row per option; the setters run in command-line order.
const OptionRow option_rows[] = {
	{"", "--lib", Takes::Path, [](Options &o, const std::string &v) { o.lib = v; }},
	{"-s", "--socket", Takes::Path, [](Options &o, const std::string &v) { o.socket = v; }},
	{"", "--json", Takes::Nothing, [](Options &o, const std::string &) { o.json = true; }},
	{"", "--pretty", Takes::Nothing, [](Options &o, const std::string &) { o.json = o.pretty = true; }},
	{"", "--yes", Takes::Nothing, [](Options &o, const std::string &) { o.yes = true; }},
	{"", "--show-secrets", Takes::Nothing, [](Options &o, const std::string &) { o.decode.show_secrets = true; }},
	{"-q", "--quiet", Takes::Nothing, [](Options &o, const std::string &) { o.verbosity = Verbosity::quiet; }},
	{"-v", "--verbose", Takes::Nothing,
	 [](Options &o, const std::string &) {
		 // Counts from the current level: the first -v moves from quiet to traces, the second to
		 // all. After -v -q -v the level is traces, because -q starts the count again.
		 o.verbosity = o.verbosity == Verbosity::quiet ? Verbosity::traces : Verbosity::all;
	 }},
	{"-vv", "", Takes::Nothing, [](Options &o, const std::string &) { o.verbosity = Verbosity::all; }},
	{"", "--replace", Takes::Nothing, [](Options &o, const std::string &) { o.replace = true; }},
	{"-k", "--keep-going", Takes::Nothing, [](Options &o, const std::string &) { o.keep_going = true; }},
	{"", "--version", Takes::Nothing, [](Options &o, const std::string &) { o.version = true; }},
	{"-h", "--help", Takes::Nothing, [](Options &o, const std::string &) { o.help = true; }},
};

// The row a word names, and the value it carries after '=' (long names only).
const OptionRow *find_option(const std::string &word, std::string &inline_value, bool &has_inline)
{
	size_t eq = word.find('=');
	// Splits at the first '=' only, so --lib=a=b carries the value a=b. A short name is compared
	// whole, which makes -s=PATH unknown.
	has_inline = word.starts_with("--") && eq != std::string::npos;
	std::string name = has_inline ? word.substr(0, eq) : word;
	inline_value = has_inline ? word.substr(eq + 1) : "";
	// The tests for an empty name matter when is_option is asked about an empty word, which would
	// otherwise match the rows that lack a short or a long name.
	for (const OptionRow &r : option_rows)
		if ((r.long_name[0] && name == r.long_name) || (r.short_name[0] && name == r.short_name))
			return &r;
	return nullptr;
}

} // namespace

const char options_help[] =
	"options (anywhere before the operation; -- ends them):\n"
	"  --lib PATH, --lib=PATH\n"
	"                   library to load (default: libpelorix.so beside this\n"
	"                   program if there is one, else the installed one)\n"
	"  -s PATH, --socket=PATH\n"
	"                   the broker's socket (sets PELORIX_UBUS_SOCKET for the\n"
	"                   library; default " PELORIX_UBUS_DEFAULT_SOCKET ")\n"
	"  --json           one JSON object per call, one a line: valid UTF-8;\n"
	"                   a text that is not UTF-8 also comes as NAME_hex, its\n"
	"                   bytes in hex, so nothing is lost\n"
	"  --pretty         --json indented for people\n"
	"  -k, --keep-going run every call of a chain even after one failed\n"
	"  --show-secrets   print passwords and keys instead of ********\n"
	"  -v, --verbose    show the library's own trace lines on stderr, but its\n"
	"                   debug ones; -vv (or -v -v) shows every line\n"
	"  -q, --quiet      show none of them (the default)\n"
	"  --replace        record setters send exactly the fields given, the rest\n"
	"                   0, as the library takes them; without it the record\n"
	"                   is read first and the fields not given keep their values\n"
	"  --version        this tool's version and the loaded library's\n"
	"  -h, --help       this text\n";

std::string parse_options(int argc, char **argv, Options &o)
{
	int i = 1;
	for (; i < argc; i++) {
		std::string a = argv[i];
		// Steps past the "--" itself, so what follows becomes the operation even when it begins
		// with a dash.
		if (a == "--") {
			i++;
			break;
		}
		if (a.empty() || a[0] != '-')
			break;
		std::string value;
		bool has_inline = false;
		const OptionRow *r = find_option(a, value, has_inline);
		if (!r)
			return "unknown option '" + a + "' (pelorixctl --help)";
		if (r->takes == Takes::Nothing && has_inline)
			return std::string(r->long_name) + " takes no value";
		// The next word is taken as it is, even if it looks like an option: --lib --json names a
		// library called --json. The extra step of i keeps the loop from reading the path again.
		if (r->takes == Takes::Path && !has_inline) {
			if (++i >= argc)
				return std::string(r->long_name) + " needs a path";
			value = argv[i];
		}
		// Catches --lib= as well as an empty next argument.
		if (r->takes == Takes::Path && value.empty())
			return std::string(r->long_name) + " needs a path";
		// Setters run as the words are read, so after a refusal o already holds the options that
		// came before it.
		r->set(o, value);
	}
	o.words.assign(argv + i, argv + argc);
	return "";
}

// Looks at the name alone: --json=x counts as an option here, although parse_options refuses its
// value.
bool is_option(const std::string &word)
{
	std::string value;
	bool has_inline = false;
	return word == "--" || find_option(word, value, has_inline) != nullptr;
}

} // namespace ctl
