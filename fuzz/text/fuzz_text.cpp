// Any texts through the text and MAC helpers the host calls with its own
// strings: the id list parser, the list element finder and the MAC parser.
// The input is split at its first NUL into two texts.
#include "pelorix.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void must(bool ok)
{
	if (!ok)
		std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::string all(reinterpret_cast<const char *>(data), size);
	size_t nul = all.find('\0');
	std::string first = all.substr(0, nul);
	std::string second = nul == std::string::npos ? "" : all.substr(nul + 1);
	second = second.substr(0, second.find('\0'));

	// Exactly max slots: an id past them must not be stored.
	for (int max : {0, 1, 8, 64}) {
		std::vector<char> text(first.begin(), first.end());
		text.push_back('\0');
		std::vector<uint32_t> ids(size_t(max) + 1, 0);
		int n = parse_id_string(text.data(), max ? ids.data() : nullptr, max);
		must(n >= 0);
		must(ids[size_t(max)] == 0);
		for (int i = 0; i < max; i++)
			must(ids[size_t(i)] == 0 || ids[size_t(i)] == uint32_t(i + 1));
	}

	const char *pos = get_delete_pos(first.c_str(), second.c_str());
	must(!pos || (pos >= first.c_str() && pos <= first.c_str() + first.size()));

	for (int max : {1, 6, 16}) {
		std::vector<unsigned char> mac(size_t(max) + 1, 0xEE);
		int n = mac_aton(first.c_str(), mac.data(), max);
		must(n >= -1 && n <= max);
		must(mac[size_t(max)] == 0xEE);
	}

	std::vector<char> upper(first.begin(), first.end());
	upper.push_back('\0');
	str_upper(upper.data());
	must(std::strlen(upper.data()) == first.size());
	return 0;
}
