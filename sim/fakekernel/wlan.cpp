// The WLAN driver: wireless-extension and private ioctls of the interfaces
// wlan0, wlan0-vap0, wlan1 and wlan1-vap0. Every wireless request (on any
// interface) is recorded; those on other interfaces go to the C library,
// and so does every other ioctl.
//
// Files under $PELORIX_FAKE_DIR (nothing is faked while it is unset):
//   wlan.log              one line per wireless request (see record())
//   wlan.priv[.IFNAME]    the private-command table, one row a line:
//                         "cmd set-descriptor get-descriptor [name]" (numbers
//                         in C notation; no name = a carrier row). The
//                         interface's own file wins; no file at all gives
//                         kDefaultTable, an empty file no commands.
//   wlan.mib.IFNAME.MIB   MIB store: the value bytes of "set_mib MIB=value",
//                         answered to "get_mib MIB"
//   wlan.answer.CMD       raw answer bytes of private command CMD
//   wlan.fail.CMD         CMD (private or built-in) fails with the errno
//                         written in it (EIO when empty)
//   wlan.scan             survey script: "status N|keep" (byte written into
//                         the "scanReq" payload, default 0), "running
//                         N|forever" (answers of 0xFF before the result,
//                         counted from the last "scanReq", default 0)
//   wlan.scan_result      the "scanResult" payload (count byte, 3 bytes,
//                         176-byte records); missing = no access point

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <linux/sockios.h>
#include <linux/wireless.h>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr unsigned long kScanReq = 0x8B33;
constexpr unsigned long kScanResult = 0x8B34;
constexpr unsigned long kGetClientReq = 0x8B30;
constexpr uint8_t kScanRunning = 0xFF;
constexpr uint32_t kLastSubCommand = SIOCDEVPRIVATE - 1;
constexpr size_t kInline = IFNAMSIZ;
constexpr size_t kLoggedBytes = 64; // of a payload the fake cannot size

const char *const kInterfaces[] = {"wlan0", "wlan0-vap0", "wlan1", "wlan1-vap0"};

const char kDefaultTable[] =
	"0x89F1 0x2400 0x0000 set_mib\n"
	"0x89F2 0x2400 0x1400 get_mib\n";

struct Row {
	uint32_t cmd;
	uint16_t set;
	uint16_t get;
	std::string name;
};

std::mutex wlan_mutex;
int running_answers; // 0xFF answers given since the last "scanReq"

int real_ioctl(int fd, unsigned long request, void *arg)
{
	using Fn = int (*)(int, unsigned long, ...);
	static auto fn = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "ioctl"));
	return fn(fd, request, arg);
}

const char *fake_dir()
{
	const char *dir = std::getenv("PELORIX_FAKE_DIR");
	return dir && *dir ? dir : nullptr;
}

std::string fake_path(const std::string &name) { return std::string(fake_dir()) + "/" + name; }

bool read_file(const std::string &name, std::string &out)
{
	std::ifstream f(fake_path(name), std::ios::binary);
	if (!f)
		return false;
	std::ostringstream s;
	s << f.rdbuf();
	out = s.str();
	return true;
}

void write_file(const std::string &name, const std::string &content)
{
	std::ofstream(fake_path(name), std::ios::binary | std::ios::trunc) << content;
}

std::string hex(const void *data, size_t n)
{
	std::string s;
	char two[3];
	for (size_t i = 0; i < n; i++) {
		std::snprintf(two, sizeof two, "%02x", static_cast<const uint8_t *>(data)[i]);
		s += two;
	}
	return s;
}

// "<ifname> <request> <what>[ details]"
void record(const std::string &ifname, unsigned long request, const std::string &what)
{
	char head[64];
	std::snprintf(head, sizeof head, " %04lX ", request);
	std::string line = ifname + head + what + "\n";
	int fd = ::open(fake_path("wlan.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
	if (fd < 0)
		return;
	if (::write(fd, line.data(), line.size()) < 0) {
		// nothing to do: the test sees the line missing
	}
	::close(fd);
}

bool is_wireless_request(unsigned long request)
{
	return (request >= SIOCIWFIRST && request <= SIOCIWLAST) ||
	       (request >= SIOCDEVPRIVATE && request <= SIOCDEVPRIVATE + 15);
}

bool is_fake_interface(const std::string &ifname)
{
	for (const char *name : kInterfaces)
		if (ifname == name)
			return true;
	return false;
}

std::vector<Row> priv_table(const std::string &ifname)
{
	std::string text;
	if (!read_file("wlan.priv." + ifname, text) && !read_file("wlan.priv", text))
		text = kDefaultTable;
	std::vector<Row> rows;
	std::istringstream lines(text);
	for (std::string line; std::getline(lines, line);) {
		std::istringstream fields(line);
		std::string cmd, set, get, name;
		if (!(fields >> cmd >> set >> get) || cmd[0] == '#')
			continue;
		fields >> name;
		rows.push_back({uint32_t(std::stoul(cmd, nullptr, 0)), uint16_t(std::stoul(set, nullptr, 0)),
				uint16_t(std::stoul(get, nullptr, 0)), name});
	}
	return rows;
}

size_t element_size(uint16_t descr)
{
	switch (descr & IW_PRIV_TYPE_MASK) {
	case IW_PRIV_TYPE_BYTE:
	case IW_PRIV_TYPE_CHAR:
		return 1;
	case IW_PRIV_TYPE_INT:
		return 4;
	case IW_PRIV_TYPE_FLOAT:
		return sizeof(struct iw_freq);
	case IW_PRIV_TYPE_ADDR:
		return sizeof(struct sockaddr);
	default:
		return 0;
	}
}

size_t max_bytes(uint16_t descr) { return element_size(descr) * (descr & IW_PRIV_SIZE_MASK); }
bool fits_inline(uint16_t descr, size_t offset)
{
	return (descr & IW_PRIV_SIZE_FIXED) && max_bytes(descr) + offset <= kInline;
}

// -1 with errno from wlan.fail.CMD when the script asks for a failure.
bool scripted_failure(const std::string &cmd)
{
	std::string text;
	if (!read_file("wlan.fail." + cmd, text))
		return false;
	int err = std::atoi(text.c_str());
	errno = err > 0 ? err : EIO;
	return true;
}

std::string pointer_details(const iwreq &wrq, size_t data_bytes)
{
	std::string s = "ptr len=" + std::to_string(wrq.u.data.length) +
			" flags=" + std::to_string(wrq.u.data.flags);
	if (data_bytes && wrq.u.data.pointer)
		s += " data=" + hex(wrq.u.data.pointer, data_bytes);
	return s;
}

int answer_priv(iwreq &wrq)
{
	std::vector<Row> rows = priv_table(wrq.ifr_name);
	if (wrq.u.data.length < rows.size()) {
		wrq.u.data.length = uint16_t(rows.size());
		errno = E2BIG;
		return -1;
	}
	auto *out = static_cast<iw_priv_args *>(wrq.u.data.pointer);
	for (size_t i = 0; i < rows.size(); i++) {
		out[i] = {};
		out[i].cmd = rows[i].cmd;
		out[i].set_args = rows[i].set;
		out[i].get_args = rows[i].get;
		std::strncpy(out[i].name, rows[i].name.c_str(), IFNAMSIZ);
	}
	wrq.u.data.length = uint16_t(rows.size());
	return 0;
}

int answer_scan_req(const std::string &ifname, iwreq &wrq)
{
	record(ifname, kScanReq, "scanReq " + pointer_details(wrq, std::min<size_t>(wrq.u.data.length, kLoggedBytes)));
	if (scripted_failure("scanReq"))
		return -1;
	running_answers = 0;
	std::string script, key, value;
	read_file("wlan.scan", script);
	std::istringstream lines(script);
	std::string status = "0";
	while (lines >> key >> value)
		if (key == "status")
			status = value;
	if (status != "keep" && wrq.u.data.length >= 1)
		*static_cast<uint8_t *>(wrq.u.data.pointer) = uint8_t(std::stoul(status, nullptr, 0));
	return 0;
}

int answer_scan_result(const std::string &ifname, iwreq &wrq)
{
	record(ifname, kScanResult, "scanResult " + pointer_details(wrq, 0));
	if (scripted_failure("scanResult"))
		return -1;
	std::string script, key, value, running = "0";
	read_file("wlan.scan", script);
	std::istringstream lines(script);
	while (lines >> key >> value)
		if (key == "running")
			running = value;
	auto *buf = static_cast<uint8_t *>(wrq.u.data.pointer);
	if (running == "forever" || running_answers < std::atoi(running.c_str())) {
		running_answers++;
		buf[0] = kScanRunning;
		wrq.u.data.length = 1;
		return 0;
	}
	std::string payload(1, '\0');
	read_file("wlan.scan_result", payload);
	size_t n = std::min<size_t>(payload.size(), wrq.u.data.length);
	std::memcpy(buf, payload.data(), n);
	wrq.u.data.length = uint16_t(n);
	return 0;
}

// set_mib stores "MIB=value", get_mib answers the stored bytes, any other
// command its wlan.answer file.
bool answer_bytes(const std::string &ifname, const std::string &name, const std::string &arg,
		  std::string &answer)
{
	if (name == "set_mib") {
		size_t eq = arg.find('=');
		if (eq == std::string::npos || eq == 0)
			return false;
		write_file("wlan.mib." + ifname + "." + arg.substr(0, eq), arg.substr(eq + 1));
		return true;
	}
	if (name == "get_mib")
		return !arg.empty() && read_file("wlan.mib." + ifname + "." + arg, answer);
	read_file("wlan.answer." + name, answer);
	return true;
}

int answer_private(const std::string &ifname, unsigned long request, iwreq &wrq)
{
	std::vector<Row> rows = priv_table(ifname);
	const Row *row = nullptr;
	for (const Row &r : rows)
		if (r.cmd == request && (!row || !r.name.empty()))
			row = &r;
	if (!row) {
		record(ifname, request, "unknown");
		errno = EOPNOTSUPP;
		return -1;
	}

	// A carrier row (no name) brings a sub-command, first inline or in flags.
	bool carrier = row->name.empty();
	size_t offset = carrier ? sizeof(int32_t) : 0;
	bool inline_data = fits_inline(row->set, offset) ||
			   (row->set == 0 && fits_inline(row->get, 0));
	int32_t sub = 0;
	if (carrier) {
		if (inline_data)
			std::memcpy(&sub, wrq.u.name, sizeof sub);
		else
			sub = wrq.u.data.flags;
	}
	std::string name = row->name;
	if (carrier) {
		name = "?";
		for (const Row &r : rows)
			if (!r.name.empty() && r.cmd == uint32_t(sub) && r.cmd <= kLastSubCommand)
				name = r.name;
	}

	std::string arg;
	if (inline_data) {
		record(ifname, request, name + " inline data=" + hex(wrq.u.name, kInline));
		arg.assign(wrq.u.name + offset, strnlen(wrq.u.name + offset, kInline - offset));
	} else {
		size_t n = std::min<size_t>(wrq.u.data.length, row->set & IW_PRIV_SIZE_MASK);
		size_t bytes = row->set ? n * element_size(row->set)
					: std::min<size_t>(wrq.u.data.length, kLoggedBytes);
		record(ifname, request, name + " " + pointer_details(wrq, bytes));
		if (wrq.u.data.pointer && (row->set & IW_PRIV_TYPE_MASK) == IW_PRIV_TYPE_CHAR)
			arg.assign(static_cast<char *>(wrq.u.data.pointer), strnlen(static_cast<char *>(wrq.u.data.pointer), bytes));
	}
	if (scripted_failure(name))
		return -1;

	std::string answer;
	if (!answer_bytes(ifname, name, arg, answer)) {
		errno = EINVAL;
		return -1;
	}
	size_t elem = element_size(row->get);
	if (!elem) {
		if (!inline_data)
			wrq.u.data.length = 0;
		return 0;
	}
	size_t bytes = std::min(answer.size(), max_bytes(row->get));
	if (fits_inline(row->get, 0)) {
		std::memset(wrq.u.name, 0, kInline);
		std::memcpy(wrq.u.name, answer.data(), bytes);
		return 0;
	}
	std::memcpy(wrq.u.data.pointer, answer.data(), bytes);
	wrq.u.data.length = uint16_t(bytes / elem);
	return 0;
}

int answer(int fd, unsigned long request, iwreq &wrq)
{
	std::string ifname(wrq.ifr_name, strnlen(wrq.ifr_name, IFNAMSIZ));
	if (!is_fake_interface(ifname)) {
		record(ifname, request, "forwarded");
		return real_ioctl(fd, request, &wrq);
	}
	if (::fcntl(fd, F_GETFD) < 0)
		return -1; // EBADF, as the kernel says for a socket that never opened
	std::lock_guard lock(wlan_mutex);
	switch (request) {
	case SIOCGIWNAME:
		record(ifname, request, "SIOCGIWNAME");
		if (scripted_failure("SIOCGIWNAME"))
			return -1;
		std::strncpy(wrq.u.name, "IEEE 802.11bgn", IFNAMSIZ);
		return 0;
	case SIOCGIWPRIV:
		record(ifname, request, "SIOCGIWPRIV len=" + std::to_string(wrq.u.data.length));
		return scripted_failure("SIOCGIWPRIV") ? -1 : answer_priv(wrq);
	case kScanReq:
		return answer_scan_req(ifname, wrq);
	case kScanResult:
		return answer_scan_result(ifname, wrq);
	case kGetClientReq:
		record(ifname, request, "getClientReq " +
			pointer_details(wrq, std::min<size_t>(wrq.u.data.length, kLoggedBytes)));
		return scripted_failure("getClientReq") ? -1 : 0;
	default:
		return answer_private(ifname, request, wrq);
	}
}

} // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept
{
	va_list ap;
	va_start(ap, request);
	void *arg = va_arg(ap, void *);
	va_end(ap);
	if (!fake_dir() || !arg || !is_wireless_request(request))
		return real_ioctl(fd, request, arg);
	return answer(fd, request, *static_cast<iwreq *>(arg));
}
