/*
 * Built into libubox's fuzz program in place of libFuzzer: its entry point,
 * and the one blobmsg check it calls that compat/ubus leaves out.
 */
#ifndef PELORIX_TEST_FUZZ_DRIVER_H
#define PELORIX_TEST_FUZZ_DRIVER_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

struct blob_attr;

#ifdef __cplusplus
extern "C" {
#endif

int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size);
bool blobmsg_check_attr_list_len(const struct blob_attr *attr, int type, size_t len);

#ifdef __cplusplus
}
#endif

#endif /* PELORIX_TEST_FUZZ_DRIVER_H */
