// Peak stack use of one call, measured by painting: the call runs on a
// thread whose stack was filled with a known byte, and the lowest byte no
// longer holding it marks how deep the call went.
#pragma once

#include <cstddef>
#include <functional>

namespace bench {

// Bytes of stack the call used below its caller's frame. Memory a frame
// reserves but never writes is not seen, so this is a lower bound.
size_t peak_stack(const std::function<void()> &call);

} // namespace bench
