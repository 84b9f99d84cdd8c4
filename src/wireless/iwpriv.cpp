// Runs one private command of the WLAN driver by name with text arguments:
// converts them to the types of the command's descriptor, places them in the
// request, and turns the driver's answer back into text or bytes.
#include "common/export_guard.h"
#include "wireless/wl_ioctl.h"

#include "common/trace.h"
#include "common/unique.h"
#include "pelorix.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <sys/ioctl.h>

namespace {

// Commands numbered below the first device-private ioctl are sub-commands,
// issued through the table's carrier row.
constexpr uint32_t last_sub_command = SIOCDEVPRIVATE - 1;
constexpr size_t sub_command_offset = sizeof(int32_t);
// The request's 16 bytes after the name: pointer, length, flags or inline data.
constexpr size_t inline_size = IFNAMSIZ;
// Room for the largest descriptor (2047 addresses): whatever a command's
// descriptors allow, neither its arguments nor the driver's answer overrun it.
constexpr size_t arg_buffer_size = IW_PRIV_SIZE_MASK * sizeof(struct sockaddr);
constexpr size_t mib_text_size = 1024;
constexpr double kilo = 1e3, mega = 1e6, giga = 1e9;

// Every message after fetching the table names the command runner.
#define CMD_ERROR(num, ...) trace(TraceKind::error, "set_private_cmd", num, __VA_ARGS__)

int type_of(uint16_t descr) { return descr & IW_PRIV_TYPE_MASK; }
int count_of(uint16_t descr) { return descr & IW_PRIV_SIZE_MASK; }
bool is_fixed(uint16_t descr) { return descr & IW_PRIV_SIZE_FIXED; }
size_t bytes_of(uint16_t descr) { return iw_get_priv_size(descr); }

// A text that always stays NUL-terminated within its buffer; pieces that do
// not fit are cut, and dropped once it is full.
class OutText {
public:
	OutText(void *buf, int size) : buf_(static_cast<char *>(buf)), size_(buf && size > 0 ? size : 0)
	{
		if (size_)
			buf_[0] = '\0';
	}

	__attribute__((format(printf, 2, 3))) void add(const char *fmt, ...)
	{
		if (len_ + 1 >= size_)
			return;
		va_list ap;
		va_start(ap, fmt);
		std::vsnprintf(buf_ + len_, size_ - len_, fmt, ap);
		va_end(ap);
		len_ += std::strlen(buf_ + len_);
	}

private:
	char *buf_;
	size_t size_;
	size_t len_ = 0;
};

int read_int(const char *text)
{
	int value = 0;
	std::sscanf(text, "%i", &value);
	return value;
}

const iw_priv_args *find_row(const iw_priv_args *rows, int n, const char *name)
{
	for (int i = 0; i < n; i++)
		if (wl_priv_name_is(rows[i], name))
			return &rows[i];
	return nullptr;
}

const iw_priv_args *find_carrier(const iw_priv_args *rows, int n, const iw_priv_args &sub)
{
	for (int i = 0; i < n; i++)
		if (rows[i].name[0] == '\0' && rows[i].set_args == sub.set_args &&
		    rows[i].get_args == sub.get_args)
			return &rows[i];
	return nullptr;
}

// The set arguments in the descriptor's binary form; the element count, or
// -1 after a message.
int convert_args(int sock, const char *ifname, const char *cmdname, uint16_t set, char **args,
		 int argc, uint8_t *buffer)
{
	int max = count_of(set);
	int n = std::min(argc, max);
	switch (type_of(set)) {
	case IW_PRIV_TYPE_BYTE:
		for (int i = 0; i < n; i++)
			buffer[i] = uint8_t(read_int(args[i]));
		break;
	case IW_PRIV_TYPE_INT:
		for (int i = 0; i < n; i++) {
			int32_t value = read_int(args[i]);
			std::memcpy(buffer + i * sizeof value, &value, sizeof value);
		}
		break;
	case IW_PRIV_TYPE_CHAR:
		if (argc > 0) {
			n = std::min<int>(std::strlen(args[0]) + 1, max);
			std::memcpy(buffer, args[0], n);
		} else {
			n = 1;
			buffer[0] = '\0';
		}
		break;
	case IW_PRIV_TYPE_FLOAT:
		for (int i = 0; i < n; i++) {
			double freq;
			if (std::sscanf(args[i], "%lg", &freq) != 1) {
				CMD_ERROR(119, "Invalid float [%s]...\n", args[i]);
				return -1;
			}
			if (std::strchr(args[i], 'G'))
				freq *= giga;
			if (std::strchr(args[i], 'M'))
				freq *= mega;
			if (std::strchr(args[i], 'k'))
				freq *= kilo;
			iw_float2freq(freq, reinterpret_cast<iwfreq *>(buffer) + i);
		}
		break;
	case IW_PRIV_TYPE_ADDR:
		for (int i = 0; i < n; i++)
			if (iw_in_addr(sock, ifname, args[i], reinterpret_cast<sockaddr *>(buffer) + i) < 0) {
				CMD_ERROR(134, "Invalid address [%s]...\n", args[i]);
				return -1;
			}
		break;
	default:
		CMD_ERROR(139, "Not implemented...\n");
		return -1;
	}
	if (is_fixed(set) && n != max) {
		CMD_ERROR(143, "The command %s needs exactly %d argument(s)...\n", cmdname, max);
		return -1;
	}
	return n;
}

// The driver's answer of n elements into out; 0, or -1 after a message.
int write_answer(uint16_t get, uint8_t *buffer, int n, void *out, int outlen, int mode)
{
	OutText text(out, outlen);
	switch (type_of(get)) {
	case IW_PRIV_TYPE_INT:
		for (int j = 0; j < n; j++) {
			int32_t value;
			std::memcpy(&value, buffer + j * sizeof value, sizeof value);
			text.add("%d", value);
		}
		break;
	case IW_PRIV_TYPE_BYTE:
		if (mode) {
			for (int j = 0; j < n; j++)
				text.add("%c", buffer[j]);
		} else if (out) {
			std::memcpy(out, buffer, std::clamp(outlen, 0, n));
		}
		break;
	case IW_PRIV_TYPE_CHAR:
		buffer[n] = '\0';
		text.add("%s", reinterpret_cast<char *>(buffer));
		break;
	case IW_PRIV_TYPE_FLOAT:
		for (int j = 0; j < n; j++) {
			double freq = iw_freq2float(reinterpret_cast<iwfreq *>(buffer) + j);
			if (freq >= giga)
				text.add("%gG", freq / giga);
			else if (freq >= mega)
				text.add("%gM", freq / mega);
			else
				text.add("%gk", freq / kilo);
		}
		break;
	case IW_PRIV_TYPE_ADDR:
		for (int j = 0; j < n; j++) {
			char mac[32];
			auto sa = reinterpret_cast<sockaddr *>(buffer) + j;
			iw_ether_ntop(reinterpret_cast<const ether_addr *>(sa->sa_data), mac);
			text.add("%s", mac);
		}
		break;
	default:
		CMD_ERROR(193, "Not yet implemented...\n");
		return -1;
	}
	return 0;
}

int set_private_cmd(int sock, const char *ifname, const char *cmdname, char **args, int argc,
		    const iw_priv_args *rows, int nrows, void *out, int outlen, int mode)
{
	int32_t subcmd = 0;
	if (argc > 0 && std::sscanf(args[0], "[%i]", &subcmd) == 1) {
		args++;
		argc--;
	}

	const iw_priv_args *row = find_row(rows, nrows, cmdname);
	if (!row) {
		CMD_ERROR(210, "Invalid command : %s\n", cmdname);
		return -1;
	}
	size_t offset = 0;
	if (row->cmd <= last_sub_command) {
		const iw_priv_args *carrier = find_carrier(rows, nrows, *row);
		if (!carrier) {
			CMD_ERROR(217, "Invalid private ioctl definition for : %s\n", cmdname);
			return -1;
		}
		subcmd = int32_t(row->cmd);
		offset = sub_command_offset;
		row = carrier;
	}

	// Holds frequency records and socket addresses in place: aligned for both.
	alignas(iwfreq) alignas(struct sockaddr) uint8_t buffer[arg_buffer_size + 1] = {};
	uint16_t set = row->set_args, get = row->get_args;
	int n = 0;
	if (type_of(set) && count_of(set)) {
		n = convert_args(sock, ifname, cmdname, set, args, argc, buffer);
		if (n < 0)
			return -1;
	}

	struct iwreq wrq = {};
	std::strncpy(wrq.ifr_name, ifname, IFNAMSIZ - 1);
	wrq.u.data.length = uint16_t(n);
	if (is_fixed(set) && bytes_of(set) + offset <= inline_size) {
		std::memcpy(wrq.u.name, &subcmd, offset);
		std::memcpy(wrq.u.name + offset, buffer, inline_size - offset);
	} else if (set == 0 && is_fixed(get) && bytes_of(get) <= inline_size) {
		std::memcpy(wrq.u.name, &subcmd, offset);
	} else {
		wrq.u.data.pointer = buffer;
		wrq.u.data.flags = uint16_t(subcmd);
		wrq.u.data.length = uint16_t(n);
	}

	if (::ioctl(sock, row->cmd, &wrq) < 0) {
		int err = errno;
		CMD_ERROR(251, "Interface doesn't accept private ioctl...\n");
		CMD_ERROR(252, "%s (%X): %s\n", cmdname, row->cmd, std::strerror(err));
		return -1;
	}

	if (!type_of(get) || !count_of(get))
		return 0;
	int answered;
	if (is_fixed(get) && bytes_of(get) <= inline_size) {
		std::memcpy(buffer, wrq.u.name, inline_size);
		answered = count_of(get);
	} else {
		// The driver may not claim more than the descriptor allows.
		answered = std::min<int>(wrq.u.data.length, count_of(get));
	}
	return write_answer(get, buffer, answered, out, outlen, mode);
}

int run_mib_command(const char *ifname, const char *cmd, char *text, void *out, int outlen,
		    int mode)
{
	UniqueFd sock(wl_open_sock());
	char *argv[] = {const_cast<char *>(cmd), text};
	return iwpriv_set_private(sock.get(), argv, 2, ifname, out, outlen, mode);
}

} // namespace

int iwpriv_set_private(int sock, char *argv[], int argc, const char *ifname, void *out,
		       int outlen, int mode)
try {
	if (!argv || argc < 1 || !argv[0] || !ifname)
		return -1;
	PrivTable rows;
	int nrows = wl_priv_table(sock, ifname, rows);
	if (nrows <= 0) {
		TRACE_ERROR(289, "%-8.16s  no private ioctls.\n", ifname);
		return -1;
	}
	return set_private_cmd(sock, ifname, argv[0], argv + 1, argc - 1, rows, nrows, out, outlen,
			       mode);
}
EXPORT_FAILS_WITH(-1)

int ioctl_set_mib(const char *ifname, const char *mib, const char *value)
try {
	if (!mib || !value)
		return -1;
	char text[mib_text_size] = {};
	std::snprintf(text, sizeof text, "%s=%s", mib, value);
	return run_mib_command(ifname, "set_mib", text, nullptr, 0, 0);
}
EXPORT_FAILS_WITH(-1)

int ioctl_get_mib(const char *ifname, const char *mib, void *out, int outlen, int mode)
try {
	if (!mib)
		return -1;
	char text[mib_text_size] = {};
	std::snprintf(text, sizeof text, "%s", mib);
	return run_mib_command(ifname, "get_mib", text, out, outlen, mode);
}
EXPORT_FAILS_WITH(-1)
