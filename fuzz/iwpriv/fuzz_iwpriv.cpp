// Any private-command table, command name, text arguments and driver answer
// through the private ioctl runner. The target stands in for the driver by
// defining ioctl(): it serves the table from the input, takes the request
// the way the kernel's descriptor rules place it, reads the arguments the
// runner claims to send and writes the answer its descriptor allows, with
// a length claim from the input. The caller's buffer is a heap block of
// exactly outlen bytes, so a write past it is caught.
#include "pelorix.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <iwlib.h>
#include <netdb.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t inline_size = IFNAMSIZ;
constexpr uint32_t last_sub_command = SIOCDEVPRIVATE - 1;

struct Driver {
	std::vector<iw_priv_args> rows;
	uint16_t claimed_rows = 0;
	std::string cmdname;
	std::vector<uint8_t> answer;
	uint16_t claimed_len = 0;
	bool refuse = false;
} drv;

void must(bool ok)
{
	if (!ok)
		std::abort();
}

int type_of(uint16_t d) { return d & IW_PRIV_TYPE_MASK; }
int count_of(uint16_t d) { return d & IW_PRIV_SIZE_MASK; }
bool is_fixed(uint16_t d) { return d & IW_PRIV_SIZE_FIXED; }
size_t bytes_of(uint16_t d) { return size_t(iw_get_priv_size(d)); }
size_t element_of(uint16_t d) { return bytes_of(uint16_t(type_of(d) | 1)); }

bool named(const iw_priv_args &row, const std::string &name)
{
	return strnlen(row.name, sizeof row.name) == name.size() &&
	       std::memcmp(row.name, name.data(), name.size()) == 0;
}

// The row the command runs through and the sub-command's room in front.
const iw_priv_args *effective_row(size_t &offset)
{
	offset = 0;
	auto row = std::find_if(drv.rows.begin(), drv.rows.end(),
				[](const iw_priv_args &r) { return named(r, drv.cmdname); });
	if (row == drv.rows.end())
		return nullptr;
	if (row->cmd > last_sub_command)
		return &*row;
	offset = sizeof(int32_t);
	auto carrier = std::find_if(drv.rows.begin(), drv.rows.end(), [&](const iw_priv_args &r) {
		return r.name[0] == '\0' && r.set_args == row->set_args && r.get_args == row->get_args;
	});
	return carrier == drv.rows.end() ? nullptr : &*carrier;
}

int serve_table(iwreq *wrq)
{
	size_t room = wrq->u.data.length;
	size_t n = std::min(room, drv.rows.size());
	if (n)
		std::memcpy(wrq->u.data.pointer, drv.rows.data(), n * sizeof(iw_priv_args));
	wrq->u.data.length = drv.claimed_rows;
	return 0;
}

int run_command(unsigned long request, iwreq *wrq)
{
	size_t offset;
	const iw_priv_args *row = effective_row(offset);
	if (!row || request != row->cmd) {
		errno = EOPNOTSUPP;
		return -1;
	}
	uint16_t set = row->set_args, get = row->get_args;
	bool inline_set = is_fixed(set) && bytes_of(set) + offset <= inline_size;
	bool inline_get = set == 0 && is_fixed(get) && bytes_of(get) <= inline_size;
	if (inline_set || inline_get) {
		std::memcpy(wrq->u.name, drv.answer.data(), std::min(drv.answer.size(), inline_size));
		return 0;
	}
	// What the runner says it sends must lie within its descriptor.
	size_t sent = wrq->u.data.length;
	must(sent <= size_t(count_of(set)));
	const auto *args = static_cast<const volatile uint8_t *>(wrq->u.data.pointer);
	uint8_t sum = 0;
	for (size_t i = 0; i < sent * element_of(set); i++)
		sum = uint8_t(sum + args[i]);
	(void) sum;
	std::memcpy(wrq->u.data.pointer, drv.answer.data(), std::min(drv.answer.size(), bytes_of(get)));
	wrq->u.data.length = drv.claimed_len;
	return 0;
}

iw_priv_args make_row(FuzzedDataProvider &in, const std::vector<std::string> &names)
{
	iw_priv_args row = {};
	row.cmd = in.ConsumeBool() ? SIOCIWFIRSTPRIV + in.ConsumeIntegralInRange<uint32_t>(0, 31)
				   : in.ConsumeIntegralInRange<uint32_t>(0, 16);
	row.set_args = in.ConsumeIntegral<uint16_t>();
	row.get_args = in.ConsumeIntegral<uint16_t>();
	std::string name = in.ConsumeBool() ? names[in.ConsumeIntegralInRange<size_t>(0, names.size() - 1)]
					    : in.ConsumeRandomLengthString(sizeof row.name);
	std::memcpy(row.name, name.data(), std::min(name.size(), sizeof row.name));
	return row;
}

} // namespace

// The driver.
extern "C" int ioctl(int, unsigned long request, ...)
{
	va_list ap;
	va_start(ap, request);
	auto *wrq = va_arg(ap, iwreq *);
	va_end(ap);
	if (request == SIOCGIWNAME)
		return 0;
	if (drv.refuse) {
		errno = EIO;
		return -1;
	}
	if (request == SIOCGIWPRIV)
		return serve_table(wrq);
	return run_command(request, wrq);
}

// Addresses that are not hardware addresses go to the resolver: keep it
// off the network.
extern "C" struct hostent *gethostbyname(const char *)
{
	return nullptr;
}

extern "C" struct netent *getnetbyname(const char *)
{
	return nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	FuzzedDataProvider in(data, size);
	const std::vector<std::string> names = {"set_mib", "get_mib", "cmd", ""};
	drv = Driver();
	size_t nrows = in.ConsumeIntegralInRange<size_t>(0, 6);
	for (size_t i = 0; i < nrows; i++)
		drv.rows.push_back(make_row(in, names));
	drv.claimed_rows = in.ConsumeIntegral<uint16_t>();
	drv.claimed_len = in.ConsumeIntegral<uint16_t>();
	drv.refuse = in.ConsumeIntegralInRange<int>(0, 15) == 0;
	drv.cmdname = in.ConsumeBool() ? names[in.ConsumeIntegralInRange<size_t>(0, names.size() - 1)]
				       : in.ConsumeRandomLengthString(20);
	int mode = in.ConsumeBool();
	int outlen = in.ConsumeIntegralInRange<int>(0, 300);
	int argc = in.ConsumeIntegralInRange<int>(0, 5);
	std::vector<std::string> args;
	for (int i = 0; i < argc; i++)
		args.push_back(in.ConsumeRandomLengthString(40));
	// At least the request's inline room, zero where the input ends.
	drv.answer = in.ConsumeRemainingBytes<uint8_t>();
	drv.answer.resize(std::max(drv.answer.size(), inline_size));

	std::vector<char *> argv = {drv.cmdname.data()};
	for (std::string &a : args)
		argv.push_back(a.data());
	std::vector<uint8_t> out(static_cast<size_t>(outlen));
	void *outp = out.empty() ? nullptr : out.data();
	int rc = iwpriv_set_private(3, argv.data(), int(argv.size()), "wlan0", outp, outlen, mode);

	size_t offset;
	const iw_priv_args *row = effective_row(offset);
	if (rc == 0 && row && outlen > 0 && type_of(row->get_args) && count_of(row->get_args) &&
	    !(type_of(row->get_args) == IW_PRIV_TYPE_BYTE && mode == 0))
		must(std::memchr(out.data(), '\0', out.size()) != nullptr);

	if (drv.cmdname == "set_mib" && argc > 0)
		ioctl_set_mib("wlan0", args[0].c_str(), argc > 1 ? args[1].c_str() : "");
	if (drv.cmdname == "get_mib" && argc > 0)
		ioctl_get_mib("wlan0", args[0].c_str(), outp, outlen, mode);
	return 0;
}
