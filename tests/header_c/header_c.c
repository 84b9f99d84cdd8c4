/* A C99 user of the public header: it must compile without warnings. */
#include <pelorix.h>
#include <pelorix.h> /* the include guard holds */

static void ignore_reply(struct ubus_request *req, int type, struct blob_attr *msg)
{
	(void) req;
	(void) type;
	(void) msg;
}

int main(void)
{
	pelorix_data_handler handler = ignore_reply;
	pelorix_status status = PELORIX_OK;

	handler(NULL, 0, NULL);
	return status == 0 && sizeof(pelorix_status) == 2 ? 0 : 1;
}
