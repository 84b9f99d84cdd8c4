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
	FIELD_UNIT(MemCfg, size, "MB, 10^6 bytes"),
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
	FIELD_IN(WanConfig, conn_type, Int, domains::wan_type),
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

// mac is 12 hex digits of text here, unlike the 6 raw bytes that lan_config, wan_config and
// dev_cfg hold under the same name.
const RecordType site_survey_entry = record_type<SiteSurveyEntry>("SiteSurveyEntry", {
	FIELD(SiteSurveyEntry, band_width, Int),
	FIELD(SiteSurveyEntry, channel, Int),
	FIELD(SiteSurveyEntry, signal, Int),
	FIELD(SiteSurveyEntry, nettype, Text),
	FIELD(SiteSurveyEntry, nctrlsb, Text),
	FIELD(SiteSurveyEntry, security, Text),
	FIELD(SiteSurveyEntry, crypto, Text),
	FIELD(SiteSurveyEntry, mac, MacText),
	FIELD(SiteSurveyEntry, encode, Text),
	FIELD(SiteSurveyEntry, ssid, Text),
});

// channel has no domain because its valid set depends on index; channel_broken in rules.cpp checks
// the two together. The rules there refer to ssid, key, encrypt, index and channel by these names,
// so a renamed member has to be renamed there as well.
const RecordType ssid_cfg = record_type<SsidCfg>("SsidCfg", {
	FIELD_IN(SsidCfg, index, Int, domains::ssid_index),
	FIELD(SsidCfg, ssid, Text),
	FIELD(SsidCfg, key, Secret),
	FIELD_KEPT_BY_ZERO(SsidCfg, encrypt, Int, domains::encrypt),
	FIELD(SsidCfg, bssid, Mac),
	FIELD_IN(SsidCfg, enable, Int, domains::on_off),
	FIELD_IN(SsidCfg, band, Int, domains::band),
	FIELD_KEPT_BY_ZERO(SsidCfg, txpower, Int, domains::txpower),
	FIELD(SsidCfg, channel, Int),
	FIELD(SsidCfg, ipaddr, Ipv4),
	FIELD(SsidCfg, netmask, Ipv4),
});

// The 2 must match the length of the ssid array in WlanBandCfg: the macro takes the offset and
// total width from the struct, but not the element count.
const RecordType wlan_band_cfg = record_type<WlanBandCfg>("WlanBandCfg", {
	FIELD(WlanBandCfg, count, Int),
	RECORDS(WlanBandCfg, ssid, ssid_cfg, 2),
});

const RecordType dev_cfg = record_type<DevCfgRecord>("DevCfgRecord", {
	FIELD(DevCfgRecord, mac, Mac),
	FIELD(DevCfgRecord, name, Chars),
	FIELD(DevCfgRecord, os_type, Int),
	FIELD(DevCfgRecord, reserved, Int),
	FIELD_IN(DevCfgRecord, access, Int, domains::on_off),
	FIELD_IN(DevCfgRecord, wps_switch, Int, domains::on_off),
	FIELD_IN(DevCfgRecord, internet_access, Int, domains::on_off),
	FIELD(DevCfgRecord, storage_access, Int),
	FIELD(DevCfgRecord, devtype, Int),
	FIELD(DevCfgRecord, ipaddr, Ipv4),
});

// signal stores the level without its sign: a stored 60 prints as -60 dBm.
const RecordType adj_wifi_dev = record_type<AdjWifiDev>("AdjWifiDev", {
	FIELD(AdjWifiDev, ssid, Text),
	FIELD(AdjWifiDev, signal, Loss),
	FIELD(AdjWifiDev, bssid, Mac),
});

} // namespace ctl::records
