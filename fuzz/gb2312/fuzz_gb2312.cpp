// Any bytes through both converters and the classifier. Input and output
// live in heap blocks of exactly the size the converters promise to stay
// within, so the sanitizer sees any read past len or write past the
// worst-case output.
#include "pelorix.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::vector<char> in(data, data + size);
	std::vector<char> text(data, data + size);
	text.push_back('\0');
	is_cn_encode(text.data());

	std::vector<char> utf8((size * 3 + 1) / 2);
	gb2312_2_utf8(in.data(), int(size), utf8.data());
	std::vector<char> gb(size);
	utf8_2_gb2312(in.data(), int(size), gb.data());
	return 0;
}
