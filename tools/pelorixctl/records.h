// The record types of pelorix.h the tool decodes or builds.
#pragma once

#include "record.h"

namespace ctl::records {

extern const RecordType router_version;
extern const RecordType mem_cfg;
extern const RecordType lan_config;
extern const RecordType wan_config;
extern const RecordType site_survey_entry;
extern const RecordType ssid_cfg;
extern const RecordType wlan_band_cfg;
extern const RecordType dev_cfg;
extern const RecordType adj_wifi_dev;

} // namespace ctl::records
