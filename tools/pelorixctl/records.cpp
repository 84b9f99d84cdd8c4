#include "records.h"

#include "pelorix.h"

namespace ctl::records {

const RecordType router_version = record_type<RouterVersion>("RouterVersion", {
	FIELD(RouterVersion, version, Text),
	FIELD(RouterVersion, build_century, Int),
	FIELD(RouterVersion, build_year, Int),
	FIELD(RouterVersion, build_month, Int),
	FIELD(RouterVersion, build_day, Int),
});

const RecordType mem_cfg = record_type<MemCfg>("MemCfg", {
	FIELD(MemCfg, size, Int),
	FIELD(MemCfg, vendor, Text),
});

const RecordType lan_config = record_type<LanConfig>("LanConfig", {
	FIELD(LanConfig, mac, Mac),
	FIELD(LanConfig, ipaddr, Ipv4),
	FIELD(LanConfig, netmask, Ipv4),
});

const RecordType wan_config = record_type<WanConfig>("WanConfig", {
	FIELD(WanConfig, wan_index, Int),
	FIELD(WanConfig, reserved, Int),
	FIELD(WanConfig, conn_type, Int),
	FIELD(WanConfig, mtu, Int),
	FIELD(WanConfig, flag_on, Int),
	FIELD(WanConfig, flag_off, Int),
	FIELD(WanConfig, mac, Mac),
	FIELD(WanConfig, pppoe_user, Text),
	FIELD(WanConfig, pppoe_service, Text),
	FIELD(WanConfig, pppoe_ac, Text),
	FIELD(WanConfig, ipaddr, Ipv4),
	FIELD(WanConfig, netmask, Ipv4),
	FIELD(WanConfig, gateway, Ipv4),
	FIELD(WanConfig, dns1, Ipv4),
	FIELD(WanConfig, dns2, Ipv4),
	FIELD(WanConfig, conn_num, Int),
	FIELD(WanConfig, wan_index_end, Int),
});

const RecordType site_survey_entry = record_type<SiteSurveyEntry>("SiteSurveyEntry", {
	FIELD(SiteSurveyEntry, band_width, Int),
	FIELD(SiteSurveyEntry, channel, Int),
	FIELD(SiteSurveyEntry, signal, Int),
	FIELD(SiteSurveyEntry, nettype, Text),
	FIELD(SiteSurveyEntry, nctrlsb, Text),
	FIELD(SiteSurveyEntry, security, Text),
	FIELD(SiteSurveyEntry, crypto, Text),
	FIELD(SiteSurveyEntry, mac, Text),
	FIELD(SiteSurveyEntry, encode, Text),
	FIELD(SiteSurveyEntry, ssid, Text),
});

} // namespace ctl::records
