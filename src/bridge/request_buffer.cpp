// The request buffer: each thread builds its messages in its own, so
// concurrent writers never mix fields and nothing is locked across a request.
#include "bridge/request_buffer.h"
#include "common/export_guard.h"

#include "common/thread_spares.h"

namespace {

constinit thread_local blob_buf request_buffer = {};
constinit thread_local SparePhase request_buffer_phase = SparePhase::none;

void release_request_buffer()
{
	blob_buf_free(&request_buffer);
	request_buffer_phase = SparePhase::gone;
}
constexpr SpareKind request_buffer_kind = {release_request_buffer};

} // namespace

void after_request_buffer()
{
	if (request_buffer_phase == SparePhase::gone)
		blob_buf_free(&request_buffer);
}

struct blob_buf *get_vorna_buf(void)
try {
	may_keep_spares(request_buffer_kind, request_buffer_phase);
	return &request_buffer;
}
EXPORT_FAILS_WITH(nullptr)
