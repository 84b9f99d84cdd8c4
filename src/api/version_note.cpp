// The library's version, for tools and integrators, without a new export:
// an ELF note ("pelorix", type 1) that `readelf -n` prints and that a
// program finds in the loaded object's PT_NOTE segment.
#include "pelorix_version.h"

#include <cstdint>

namespace {

constexpr char note_owner[] = "pelorix";
constexpr uint32_t note_version = 1;

struct VersionNote {
	uint32_t owner_size;
	uint32_t desc_size;
	uint32_t type;
	char owner[(sizeof note_owner + 3) & ~3u];
	char desc[(sizeof PELORIX_VERSION_STRING + 3) & ~3u];
};

[[gnu::used, gnu::section(".note.pelorix"), gnu::aligned(4)]]
const VersionNote version_note = {
	sizeof note_owner, sizeof PELORIX_VERSION_STRING, note_version,
	"pelorix", PELORIX_VERSION_STRING,
};

} // namespace
