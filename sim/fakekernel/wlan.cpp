// The WLAN driver: wireless-extension and private ioctls of the interfaces
// wlan0, wlan0-vap0, wlan1 and wlan1-vap0, and their hardware addresses
// (SIOCGIFHWADDR, 0a:7c:19:4e:20:10 onwards). Every wireless request (on any
// interface) is recorded; those on other interfaces go to the C library,
// and so does every other ioctl.
//
// Files under $PELORIX_FAKE_DIR (nothing is faked while it is unset):
//   wlan.log              one line per wireless request (see record())
//   wlan.priv[.IFNAME]    the private-command table, one row a line:
//                         "cmd set-descriptor get-descriptor [name]" (numbers
//                         in C notation; no name = a carrier row). The
//                         interface's own file wins; no file at all gives
//                         default_table, an empty file no commands.
//   wlan.mib.IFNAME.MIB   MIB store: the value bytes of "set_mib MIB=value",
//                         answered to "get_mib MIB"
//   wlan.answer.CMD       raw answer bytes of private command CMD
//   wlan.fail.CMD         CMD (private or built-in) fails with the errno
//                         written in it (EIO when empty)
//   wlan.length.CMD       the data length the driver reports for private
//                         command CMD (or SIOCGIWPRIV), whatever it wrote
//   wlan.scan             survey script: "status N|keep" (byte written into
//                         the "scanReq" payload, default 0), "running
//                         N|forever" (answers of 0xFF before the result,
//                         counted from the last "scanReq", default 0)
//   wlan.scan_result      the "scanResult" payload (count byte, 3 bytes,
//                         176-byte records); missing = no access point

#include "fake_files.h"
#include "next.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <linux/if_arp.h>
#include <linux/sockios.h>
#include <linux/wireless.h>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr unsigned long scan_req = 0x8B33;
constexpr unsigned long scan_result_req = 0x8B34;
constexpr unsigned long get_client_req = 0x8B30;
constexpr uint8_t scan_running = 0xFF;
constexpr uint32_t last_sub_command = SIOCDEVPRIVATE - 1;
constexpr size_t inline_size = IFNAMSIZ;
constexpr size_t logged_bytes = 64; // of a payload the fake cannot size

const char *const wlan_interfaces[] = {"wlan0", "wlan0-vap0", "wlan1", "wlan1-vap0"};
const uint8_t first_mac[6] = {0x0a, 0x7c, 0x19, 0x4e, 0x20, 0x10};

const char default_table[] =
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

constinit fake::Next<int (*)(int, unsigned long, ...)> next_ioctl{"ioctl"};

int real_ioctl(int fd, unsigned long request, void *arg)
{
	return next_ioctl.get()(fd, request, arg);
}

void write_file(const std::string &name, const std::string &content)
{
	std::ofstream(fake::path(name), std::ios::binary | std::ios::trunc) << content;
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
	fake::append("wlan.log", ifname + head + what + "\n");
}

bool is_wireless_request(unsigned long request)
{
	return (request >= SIOCIWFIRST && request <= SIOCIWLAST) ||
	       (request >= SIOCDEVPRIVATE && request <= SIOCDEVPRIVATE + 15);
}

// Position in wlan_interfaces, or -1.
int fake_interface(const std::string &ifname)
{
	for (size_t i = 0; i < std::size(wlan_interfaces); i++)
		if (ifname == wlan_interfaces[i])
			return int(i);
	return -1;
}

bool is_fake_interface(const std::string &ifname) { return fake_interface(ifname) >= 0; }

// The radios' own addresses; other interfaces are the kernel's.
int answer_hwaddr(int fd, unsigned long request, ifreq &ifr)
{
	int index = fake_interface(std::string(ifr.ifr_name, strnlen(ifr.ifr_name, IFNAMSIZ)));
	if (index < 0)
		return real_ioctl(fd, request, &ifr);
	ifr.ifr_hwaddr = {};
	ifr.ifr_hwaddr.sa_family = ARPHRD_ETHER;
	std::memcpy(ifr.ifr_hwaddr.sa_data, first_mac, sizeof first_mac);
	ifr.ifr_hwaddr.sa_data[5] = char(first_mac[5] + index);
	return 0;
}

std::vector<Row> priv_table(const std::string &ifname)
{
	std::string text;
	if (!fake::read("wlan.priv." + ifname, text) && !fake::read("wlan.priv", text))
		text = default_table;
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
	return (descr & IW_PRIV_SIZE_FIXED) && max_bytes(descr) + offset <= inline_size;
}

// -1 with errno from wlan.fail.CMD when the script asks for a failure.
bool scripted_failure(const std::string &cmd)
{
	std::string text;
	if (!fake::read("wlan.fail." + cmd, text))
		return false;
	int err = std::atoi(text.c_str());
	errno = err > 0 ? err : EIO;
	return true;
}

// The caller's memory, reached as the kernel reaches it: a bad address is
// EFAULT for the caller, never a crash of the fake.
bool user_copy(void *dst, const void *src, size_t n, bool to_user)
{
	if (n == 0)
		return true;
	if (!(to_user ? dst : src)) {
		errno = EFAULT;
		return false;
	}
	iovec local = {const_cast<void *>(to_user ? src : dst), n};
	iovec remote = {const_cast<void *>(to_user ? dst : src), n};
	ssize_t done = to_user ? ::process_vm_writev(::getpid(), &local, 1, &remote, 1, 0)
			       : ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
	if (done == ssize_t(n))
		return true;
	if (done < 0 && errno == ENOSYS) { // an emulator without the call
		std::memcpy(dst, src, n);
		return true;
	}
	errno = EFAULT;
	return false;
}

bool from_user(std::string &out, const void *src, size_t n)
{
	out.assign(n, '\0');
	return user_copy(out.data(), src, n, false);
}

bool to_user(void *dst, const void *src, size_t n) { return user_copy(dst, src, n, true); }

// The data length the driver reports: its own, or a misreport from
// wlan.length.CMD.
uint16_t reported_length(const std::string &cmd, size_t own)
{
	std::string text;
	if (!fake::read("wlan.length." + cmd, text))
		return uint16_t(own);
	return uint16_t(std::stoul(text, nullptr, 0));
}

std::string pointer_details(const iwreq &wrq, const std::string &data)
{
	std::string s = "ptr len=" + std::to_string(wrq.u.data.length) +
			" flags=" + std::to_string(wrq.u.data.flags);
	if (!data.empty())
		s += " data=" + hex(data.data(), data.size());
	return s;
}

// Records a request by pointer with the first n bytes it points to.
bool record_pointer(const std::string &ifname, unsigned long request, const std::string &name,
		    const iwreq &wrq, size_t n, std::string &data)
{
	if (!from_user(data, wrq.u.data.pointer, n)) {
		record(ifname, request, name + " ptr len=" + std::to_string(wrq.u.data.length) + " EFAULT");
		return false;
	}
	record(ifname, request, name + " " + pointer_details(wrq, data));
	return true;
}

std::string scan_script(const std::string &key, const std::string &otherwise)
{
	std::string script, k, v, value = otherwise;
	fake::read("wlan.scan", script);
	std::istringstream lines(script);
	while (lines >> k >> v)
		if (k == key)
			value = v;
	return value;
}

int answer_priv(iwreq &wrq)
{
	std::vector<Row> rows = priv_table(wrq.ifr_name);
	if (wrq.u.data.length < rows.size()) {
		wrq.u.data.length = uint16_t(rows.size());
		errno = E2BIG;
		return -1;
	}
	std::vector<iw_priv_args> out(rows.size());
	for (size_t i = 0; i < rows.size(); i++) {
		out[i].cmd = rows[i].cmd;
		out[i].set_args = rows[i].set;
		out[i].get_args = rows[i].get;
		std::strncpy(out[i].name, rows[i].name.c_str(), IFNAMSIZ);
	}
	if (!to_user(wrq.u.data.pointer, out.data(), out.size() * sizeof out[0]))
		return -1;
	wrq.u.data.length = reported_length("SIOCGIWPRIV", rows.size());
	return 0;
}

int answer_scan_req(const std::string &ifname, iwreq &wrq)
{
	std::string data;
	if (!record_pointer(ifname, scan_req, "scanReq", wrq,
			    std::min<size_t>(wrq.u.data.length, logged_bytes), data))
		return -1;
	if (scripted_failure("scanReq"))
		return -1;
	running_answers = 0;
	std::string status = scan_script("status", "0");
	if (status == "keep" || wrq.u.data.length < 1)
		return 0;
	uint8_t byte = uint8_t(std::stoul(status, nullptr, 0));
	return to_user(wrq.u.data.pointer, &byte, 1) ? 0 : -1;
}

int answer_scan_result(const std::string &ifname, iwreq &wrq)
{
	std::string none;
	if (!record_pointer(ifname, scan_result_req, "scanResult", wrq, 0, none))
		return -1;
	if (scripted_failure("scanResult"))
		return -1;
	std::string running = scan_script("running", "0");
	if (running == "forever" || running_answers < std::atoi(running.c_str())) {
		running_answers++;
		wrq.u.data.length = 1;
		return to_user(wrq.u.data.pointer, &scan_running, 1) ? 0 : -1;
	}
	std::string payload(1, '\0');
	fake::read("wlan.scan_result", payload);
	size_t n = std::min<size_t>(payload.size(), wrq.u.data.length);
	if (!to_user(wrq.u.data.pointer, payload.data(), n))
		return -1;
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
		return !arg.empty() && fake::read("wlan.mib." + ifname + "." + arg, answer);
	fake::read("wlan.answer." + name, answer);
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
			if (!r.name.empty() && r.cmd == uint32_t(sub) && r.cmd <= last_sub_command)
				name = r.name;
	}

	std::string arg;
	if (inline_data) {
		record(ifname, request, name + " inline data=" + hex(wrq.u.name, inline_size));
		arg.assign(wrq.u.name + offset, strnlen(wrq.u.name + offset, inline_size - offset));
	} else {
		size_t n = std::min<size_t>(wrq.u.data.length, row->set & IW_PRIV_SIZE_MASK);
		size_t bytes = row->set ? n * element_size(row->set)
					: std::min<size_t>(wrq.u.data.length, logged_bytes);
		std::string data;
		if (!record_pointer(ifname, request, name, wrq, bytes, data))
			return -1;
		if ((row->set & IW_PRIV_TYPE_MASK) == IW_PRIV_TYPE_CHAR)
			arg.assign(data.c_str(), strnlen(data.c_str(), data.size()));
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
		std::memset(wrq.u.name, 0, inline_size);
		std::memcpy(wrq.u.name, answer.data(), bytes);
		return 0;
	}
	if (!to_user(wrq.u.data.pointer, answer.data(), bytes))
		return -1;
	wrq.u.data.length = reported_length(name, bytes / elem);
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
	case scan_req:
		return answer_scan_req(ifname, wrq);
	case scan_result_req:
		return answer_scan_result(ifname, wrq);
	case get_client_req:
	{
		std::string data;
		if (!record_pointer(ifname, request, "getClientReq", wrq,
				    std::min<size_t>(wrq.u.data.length, logged_bytes), data))
			return -1;
		return scripted_failure("getClientReq") ? -1 : 0;
	}
	default:
		return answer_private(ifname, request, wrq);
	}
}

} // namespace

extern "C" {

// The definition takes the C library's own declaration: glibc's
// ioctl(int, unsigned long, ...) noexcept, musl's ioctl(int, int, ...).
#ifdef __GLIBC__
int ioctl(int fd, unsigned long request, ...) noexcept
{
	va_list ap;
	va_start(ap, request);
#else
int ioctl(int fd, int request_word, ...)
{
	const unsigned long request = static_cast<unsigned int>(request_word);
	va_list ap;
	va_start(ap, request_word);
#endif
	void *arg = va_arg(ap, void *);
	va_end(ap);
	if (!fake::dir() || !arg)
		return real_ioctl(fd, request, arg);
	if (request == SIOCGIFHWADDR)
		return answer_hwaddr(fd, request, *static_cast<ifreq *>(arg));
	if (!is_wireless_request(request))
		return real_ioctl(fd, request, arg);
	return answer(fd, request, *static_cast<iwreq *>(arg));
}

} // extern "C"
