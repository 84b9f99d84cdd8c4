/* bench-plain-client CALLS: the serial number read as a plain C client of
 * the system libubus reads it, one connection per read as the library
 * makes (measure.h). */
#include "measure.h"

#include <libubox/blobmsg.h>
#include <libubus.h>

#include <stdio.h>
#include <stdlib.h>

static void take_sn(struct ubus_request *req, int type, struct blob_attr *msg)
{
	static const struct blobmsg_policy outer = {"dralod.devinfo", BLOBMSG_TYPE_TABLE};
	static const struct blobmsg_policy inner = {"sn", BLOBMSG_TYPE_STRING};
	struct blob_attr *table = NULL, *sn = NULL;
	(void)type;
	blobmsg_parse(&outer, 1, &table, blob_data(msg), blob_len(msg));
	if (table)
		blobmsg_parse(&inner, 1, &sn, blobmsg_data(table), blobmsg_data_len(table));
	if (sn)
		snprintf(req->priv, 32, "%s", blobmsg_get_string(sn));
}

static int read_serial(void)
{
	char sn[32] = "";
	uint32_t id;
	struct ubus_context *ctx = ubus_connect(NULL);
	if (!ctx)
		return 1;
	int failed = ubus_lookup_id(ctx, "dralod.devinfo", &id) != 0 ||
		     ubus_invoke(ctx, id, "get", NULL, take_sn, sn, 15000) != 0 || !sn[0];
	ubus_free(ctx);
	return failed;
}

int main(int argc, char **argv)
{
	if (argc != 2) {
		fprintf(stderr, "usage: bench-plain-client CALLS\n");
		return 2;
	}
	return measure("plain_client", read_serial, atol(argv[1]));
}
