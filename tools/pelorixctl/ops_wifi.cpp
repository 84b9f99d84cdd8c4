// Wi-Fi settings: the four networks by SSID index (1 2.4 GHz main, 2 2.4 GHz
// guest, 3 5 GHz main, 4 5 GHz guest) and the radio-wide switches.
#include "families.h"

#include "pelorix.h"
#include "records.h"

namespace ctl {

namespace {
// Room of the array that get_wlans_cfg fills. One element stands for a band with its main and its
// guest network, so two elements cover all four.
constexpr size_t band_count = 2;
} // namespace

// The order of parameters differs between rows that look alike: get_wlan_cfg takes the record
// before the index, get_ssid_switch the index before its output. channel_checking is a value
// because -1, 0 and 1 are three separate answers.
std::vector<Op> wifi_ops()
{
	using namespace records;
	// in_record names the getter that reads the current record and the field that selects it. When
	// index 3 and a channel are given, get_wlan_cfg reads network 3, the channel is replaced and
	// the other fields go back as they were; with --replace they go as 0. The two unchecked
	// writers take the index as an argument of their own besides the one in the record.
	return {
		OP(get_wlan_cfg, returns_status, {out_record("cfg", ssid_cfg), in_int("index", domains::ssid_index)},
		   "settings of the network with SSID index 1..4"),
		OP(get_ssid_cfg, returns_status, {out_record("cfg", ssid_cfg), in_int("index", domains::ssid_index)},
		   "the same as get_wlan_cfg"),
		OP(get_wlans_cfg, returns_status, {out_array("bands", wlan_band_cfg, band_count), out_count()},
		   "all four networks, 2.4 GHz band first"),
		OP(get_wifi_module_status, returns_value, {in_int("band", domains::radio_band)},
		   "1 when a device is active on band 1 (2.4 GHz) or 2 (5 GHz)"),
		OP(set_wifi_radio_switch, returns_status, {in_int("on", domains::on_off)}, "Wi-Fi on (1) or off (0)"),
		OP(get_wifi_radio_switch, returns_status, {out_int("on", domains::on_off)}, "whether Wi-Fi is on"),
		OP(set_wps_switch, returns_status, {in_int("on", domains::on_off)}, "WPS on (1) or off (0)"),
		OP(get_wps_switch, returns_status, {out_int("on", domains::on_off)}, "whether WPS is on"),
		OP(get_ssid_switch, returns_status, {in_int("index", domains::ssid_index), out_int("on", domains::on_off)},
		   "whether the network with SSID index 1..4 is on"),
		OP(set_ssid_switch, returns_status, {in_int("index", domains::ssid_index), in_int("enable", domains::on_off)},
		   "switch the network with SSID index 1..4 on (1) or off (0)"),
		OP(set_ssid_cfg, returns_status, {in_record("cfg", ssid_cfg, "get_wlan_cfg", "index")},
		   "check and write one network (index, ssid, key, encrypt, enable, channel, txpower level)"),
		OP(wifi_master_set, returns_status,
		   {in_record("cfg", ssid_cfg, "get_wlan_cfg", "index"), in_int("index", domains::ssid_index)},
		   "write a main network and its radio, unchecked"),
		OP(set_ssid_guest_cfg, returns_status,
		   {in_record("cfg", ssid_cfg, "get_wlan_cfg", "index"), in_int("index", domains::ssid_index)},
		   "write a network without its radio, unchecked"),
		OP(channel_checking, returns_value, {in_int("channel"), in_int("index")},
		   "0 valid, -1 invalid, 1 not checked (guest network)"),
	};
}

} // namespace ctl
