// The saved device table, shared by the device record and naming operations.
#pragma once

#include <cstddef>
#include <cstdint>

// Copies the saved name of mac (at most size - 1 characters, NUL-padded)
// and returns true, or returns false when no used slot holds mac.
bool saved_device_name(const uint8_t *mac, char *out, size_t size);
