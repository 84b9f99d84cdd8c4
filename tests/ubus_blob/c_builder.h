/* Functions compiled as C99 (c_builder.c), called from the C++ tests. */
#ifndef C_BUILDER_H
#define C_BUILDER_H

struct blob_attr;
struct blob_buf;

#ifdef __cplusplus
extern "C" {
#endif

int c_build_devinfo_reply(struct blob_buf *b);
int c_sum_u32_members(struct blob_attr *table);

#ifdef __cplusplus
}
#endif

#endif
