/* A plug-in host in miniature, built out of tree against an installed
 * libpelorix: prints the version it was built against and two answers of
 * the router. */
#include <stdio.h>

#include <pelorix.h>

int main(void)
{
	char sn[32] = "";
	char model[16] = "";

	if (get_router_sn(sn) != PELORIX_OK || get_router_model(model) != PELORIX_OK)
		return 1;
	printf("version %s\nsn %s\nmodel %s\n", PELORIX_VERSION_STRING, sn, model);
	return 0;
}
