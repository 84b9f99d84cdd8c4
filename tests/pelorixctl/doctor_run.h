// Runs pelorixctl doctor in the sandbox and reads its findings.
#pragma once

#include <string>
#include <vector>

#include "run_ctl.h"

namespace ctltest {

struct DoctorRun {
	Run run;
	std::vector<std::string> mismatches; // from --json: "CHECK SUBJECT: RESULT"
};

DoctorRun run_doctor(const std::vector<std::string> &options = {});

} // namespace ctltest
