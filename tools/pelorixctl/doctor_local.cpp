// The router's own side: the radios answer the driver's name ioctl and list
// their private commands, the kernel module's netlink protocols open, and
// the files the library reads exist and read as it expects. Only reading
// ioctls are issued; the netlink sockets are closed unused.
#include "doctor.h"

#include "pelorix.h"

#include "common/fixed_path.h"
#include "common/lines.h"

#include <linux/netlink.h>
#include <linux/wireless.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace ctl {

namespace {

constexpr const char *radios[] = {"wlan0", "wlan0-vap0", "wlan1", "wlan1-vap0"};
// The private commands the library looks up in each radio's table.
constexpr const char *private_commands[] = {"set_mib", "get_mib"};
constexpr size_t private_table_rows = 128;

constexpr int netlink_protocols[] = {BM_NL_PROTOCOL, REDIRECTION_NL_PROTOCOL};

class Fd {
public:
	explicit Fd(int fd) : fd_(fd) {}
	~Fd()
	{
		if (fd_ >= 0)
			::close(fd_);
	}
	Fd(const Fd &) = delete;
	Fd &operator=(const Fd &) = delete;
	int get() const { return fd_; }

private:
	int fd_;
};

std::string errno_text() { return std::strerror(errno); }

// The radio's problems; names its wireless protocol and commands in detail.
std::vector<std::string> radio_problems(int sock, const char *ifname, std::string &detail)
{
	iwreq wrq{};
	std::strncpy(wrq.ifr_name, ifname, IFNAMSIZ - 1);
	if (::ioctl(sock, SIOCGIWNAME, &wrq) < 0)
		return {"no answer to the name ioctl: " + errno_text()};
	std::string protocol(wrq.u.name, strnlen(wrq.u.name, sizeof wrq.u.name));

	std::vector<iw_priv_args> table(private_table_rows);
	wrq = iwreq{};
	std::strncpy(wrq.ifr_name, ifname, IFNAMSIZ - 1);
	wrq.u.data.pointer = table.data();
	wrq.u.data.length = uint16_t(table.size());
	if (::ioctl(sock, SIOCGIWPRIV, &wrq) < 0)
		return {"no private-command table: " + errno_text()};
	table.resize(std::min<size_t>(wrq.u.data.length, table.size()));

	std::vector<std::string> problems;
	std::string names;
	for (const iw_priv_args &row : table)
		if (row.name[0])
			names += (names.empty() ? "" : " ") + std::string(row.name, strnlen(row.name, IFNAMSIZ));
	for (const char *wanted : private_commands) {
		bool listed = std::any_of(table.begin(), table.end(), [&](const iw_priv_args &row) {
			return std::strncmp(row.name, wanted, IFNAMSIZ) == 0;
		});
		if (!listed)
			problems.push_back(std::string("no private command ") + wanted);
	}
	detail = "ok (" + protocol + "; " + names + ")";
	return problems;
}

// The file's lines without their line ends, until fn returns false. stdio,
// not iostreams: the tool ships statically linked with its C++ runtime,
// and iostreams bring the whole locale machinery along.
template <typename Fn>
void each_line(FILE *f, Fn fn)
{
	for_each_line(f, [&](const char *raw, size_t len) {
		if (len > 0 && raw[len - 1] == '\n')
			len--;
		return fn(std::string_view(raw, len));
	});
}

bool first_line_starts(FILE *f, std::string_view prefix)
{
	bool starts = false;
	each_line(f, [&](std::string_view line) {
		starts = line.starts_with(prefix);
		return false;
	});
	return starts;
}

// Whitespace-separated decimal numbers at the start of text.
int count_numbers(std::string text)
{
	int n = 0;
	const char *p = text.c_str();
	for (char *end;; p = end) {
		std::strtoull(p, &end, 10);
		if (end == p)
			return n;
		n++;
	}
}

// At least one "name: counters" line, as the interface counters come.
bool has_counter_line(FILE *f)
{
	bool found = false;
	each_line(f, [&](std::string_view line) {
		size_t colon = line.find(':');
		if (colon != std::string_view::npos && line.find('|') == std::string_view::npos)
			found = count_numbers(std::string(line.substr(colon + 1))) >= 9;
		return !found;
	});
	return found;
}

bool not_empty_first_line(FILE *f)
{
	bool not_empty = false;
	each_line(f, [&](std::string_view line) {
		not_empty = !line.empty();
		return false;
	});
	return not_empty;
}

// Every line a tracked connection or nothing at all.
bool conntrack_lines(FILE *f)
{
	bool all = true;
	each_line(f, [&](std::string_view line) {
		all = line.empty() || line.find("src=") != std::string_view::npos;
		return all;
	});
	return all;
}

// A section header and a "key = value" line.
bool ini_lines(FILE *f)
{
	bool section = false, key = false;
	each_line(f, [&](std::string_view line) {
		section = section || line.starts_with("[");
		key = key || (section && line.find('=') != std::string_view::npos);
		return true;
	});
	return key;
}

bool station_table(FILE *f)
{
	return first_line_starts(f, "-- STA info table --");
}

struct FileRule {
	const char *path;
	const char *expect; // what parse wants, for the finding
	bool (*parse)(FILE *);
};

const FileRule file_rules[] = {
	{"/etc/zk_version.conf", "a version line", not_empty_first_line},
	{"/proc/stat", "a first line 'cpu ...'", [](FILE *f) { return first_line_starts(f, "cpu "); }},
	{"/proc/net/dev", "interface counter lines", has_counter_line},
	{"/proc/net/ip_conntrack", "connection lines with src=", conntrack_lines},
	{"/dralo/pelorix/plug.conf", "[section] and KEY = VALUE lines", ini_lines},
	{"/proc/wlan0/sta_info", "a station table", station_table},
	{"/proc/wlan0-vap0/sta_info", "a station table", station_table},
	{"/proc/wlan1/sta_info", "a station table", station_table},
	{"/proc/wlan1-vap0/sta_info", "a station table", station_table},
};

} // namespace

void check_radios(std::vector<Finding> &out)
{
	Fd sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
	for (const char *ifname : radios) {
		if (sock.get() < 0) {
			out.push_back({"radio", ifname, "no socket for ioctls: " + errno_text(), false});
			continue;
		}
		std::string detail;
		std::vector<std::string> problems = radio_problems(sock.get(), ifname, detail);
		if (problems.empty())
			out.push_back({"radio", ifname, detail, true});
		for (const std::string &p : problems)
			out.push_back({"radio", ifname, p, false});
	}
}

void check_netlink(std::vector<Finding> &out)
{
	for (int protocol : netlink_protocols) {
		std::string subject = "protocol " + std::to_string(protocol);
		Fd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, protocol));
		if (fd.get() < 0) {
			out.push_back({"netlink", subject, "cannot be opened (module not loaded?): " + errno_text(), false});
			continue;
		}
		sockaddr_nl local{};
		local.nl_family = AF_NETLINK;
		if (::bind(fd.get(), reinterpret_cast<sockaddr *>(&local), sizeof local) < 0) {
			out.push_back({"netlink", subject, "cannot be bound: " + errno_text(), false});
			continue;
		}
		out.push_back({"netlink", subject, "ok", true});
	}
}

void check_files(std::vector<Finding> &out)
{
	for (const FileRule &rule : file_rules) {
		FILE *f = std::fopen(fixed_path(rule.path).c_str(), "re");
		if (!f) {
			out.push_back({"file", rule.path, "missing or unreadable", false});
			continue;
		}
		bool reads = rule.parse(f);
		std::fclose(f);
		if (!reads)
			out.push_back({"file", rule.path, std::string("does not read as ") + rule.expect, false});
		else
			out.push_back({"file", rule.path, "ok", true});
	}
}

} // namespace ctl
