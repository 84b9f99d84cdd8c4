// The router's display name, shared with the attached-device family (the
// router's own entry). Every access goes through these so concurrent callers
// never see a half-written name.
#pragma once

#include <cstddef>

// Copies the name into out: at most size - 1 characters, NUL-padded.
void route_name_copy(char *out, size_t size);

// Replaces the name: the whole buffer cleared, then at most 63 characters.
void route_name_replace(const char *name);
