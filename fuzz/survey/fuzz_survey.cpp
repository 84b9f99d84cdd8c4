// Any bytes as the WLAN driver's "scanResult" answer, through the whole
// survey. The target stands in for the driver by defining ioctl(): the
// survey starts at once and its result is the input. Every entry must come
// back with terminated texts and values from the documented sets.
#include "pelorix.h"

#include <linux/wireless.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr unsigned long scan_req = 0x8B33;
constexpr unsigned long scan_result = 0x8B34;
constexpr uint8_t scan_running = 0xFF;

const uint8_t *answer;
size_t answer_size;

void must(bool ok)
{
	if (!ok)
		std::abort();
}

template <size_t N> void terminated(const char (&field)[N])
{
	must(std::memchr(field, '\0', N) != nullptr);
}

bool one_of(const char *text, std::initializer_list<const char *> texts)
{
	return std::any_of(texts.begin(), texts.end(), [text](const char *t) { return !std::strcmp(t, text); });
}

void check(const SiteSurveyEntry &e)
{
	terminated(e.nettype);
	terminated(e.nctrlsb);
	terminated(e.security);
	terminated(e.crypto);
	terminated(e.mac);
	terminated(e.encode);
	terminated(e.ssid);
	must(e.band_width == 20 || e.band_width == 40 || e.band_width == 80);
	must(e.signal >= -100 && e.signal <= 155);
	must(one_of(e.security, {"none", "wep", "psk", "psk2", "psk psk2"}));
	must(one_of(e.encode, {"gb2312", "utf8 or other"}));
	must(std::strlen(e.mac) == 12);
}

} // namespace

// The driver: every request succeeds; the result request gets the input.
extern "C" int ioctl(int, unsigned long request, ...)
{
	va_list ap;
	va_start(ap, request);
	auto *wrq = va_arg(ap, struct iwreq *);
	va_end(ap);
	if (request == SIOCGIWNAME)
		return 0;
	if (request == scan_req) {
		*static_cast<uint8_t *>(wrq->u.data.pointer) = 0;
		return 0;
	}
	if (request == scan_result) {
		size_t n = std::min<size_t>(answer_size, wrq->u.data.length);
		std::memcpy(wrq->u.data.pointer, answer, n);
		wrq->u.data.length = uint16_t(n);
		return 0;
	}
	errno = EOPNOTSUPP;
	return -1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	// A survey still running would be polled once a second.
	if (size > 0 && data[0] == scan_running)
		return 0;
	answer = data;
	answer_size = size;
	SiteSurveyList list = {};
	int len = do_wl_scan("wlan0", &list);
	must(len >= 0);
	must(list.count <= SITE_SURVEY_MAX);
	must(list.count == (size ? std::min<uint32_t>(data[0], SITE_SURVEY_MAX) : 0));
	for (uint32_t i = 0; i < list.count; i++)
		check(list.entries[i]);
	std::free(list.entries);
	return 0;
}
