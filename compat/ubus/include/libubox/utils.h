/*
 * Small helpers shared by the blob headers: array size and byte order.
 * Valid C99 and C++.
 */
#ifndef LIBUBOX_UTILS_H
#define LIBUBOX_UTILS_H

#include <stdint.h>

#ifndef ARRAY_SIZE
#define ARRAY_SIZE(arr) (sizeof(arr) / sizeof((arr)[0]))
#endif

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
#define cpu_to_be16(x) ((uint16_t) (x))
#define cpu_to_be32(x) ((uint32_t) (x))
#define cpu_to_be64(x) ((uint64_t) (x))
#else
#define cpu_to_be16(x) ((uint16_t) __builtin_bswap16((uint16_t) (x)))
#define cpu_to_be32(x) ((uint32_t) __builtin_bswap32((uint32_t) (x)))
#define cpu_to_be64(x) ((uint64_t) __builtin_bswap64((uint64_t) (x)))
#endif

#define be16_to_cpu(x) cpu_to_be16(x)
#define be32_to_cpu(x) cpu_to_be32(x)
#define be64_to_cpu(x) cpu_to_be64(x)

#endif /* LIBUBOX_UTILS_H */
