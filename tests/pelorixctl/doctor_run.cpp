/*
 * Runs the doctor command with --json appended and collects the strings of its mismatches array;
 * output that does not parse gives an empty list, so tests check exit_code as well.
 */
#include "doctor_run.h"

#include <cjson/cJSON.h>

#include <memory>

namespace ctltest {

DoctorRun run_doctor(const std::vector<std::string> &options)
{
	std::vector<std::string> args = options;
	args.insert(args.end(), {"--json", "doctor"});
	DoctorRun d{run_ctl(args), {}};
	std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(cJSON_Parse(d.run.out.c_str()), cJSON_Delete);
	const cJSON *list = cJSON_GetObjectItemCaseSensitive(root.get(), "mismatches");
	const cJSON *item;
	cJSON_ArrayForEach(item, list)
		if (cJSON_IsString(item))
			d.mismatches.push_back(item->valuestring);
	return d;
}

} // namespace ctltest
