/*
 * Prints the layout of every public record and data object as the host's
 * compiler sees it through pelorix.h, one item a line:
 *
 *	WanConfig size 228 align 1
 *	WanConfig.mtu offset 3 size 2
 *	g_route_name size 64
 *
 * compare_layout.py checks the lines against the expectation of the target
 * architecture (layout.<arch>.expected), whose values are taken from the
 * record tables the host relies on, not from this output.
 */
#include <stdio.h>

#include "pelorix.h"

/* # turns the argument into text without expanding it, so the printed name is the one written in
   the call. The size includes padding at the end of the record. */
#define RECORD(T) printf(#T " size %zu align %zu\n", sizeof(T), (size_t)__alignof__(T))
/* sizeof does not evaluate its operand, so the null pointer is never followed. Offset plus size
   gives the first byte after a field; if the next field starts later, the bytes between are
   padding or a field that is not listed. */
#define FIELD(T, f) \
	printf(#T "." #f " offset %zu size %zu\n", offsetof(T, f), sizeof(((T *)0)->f))
/* For an array this covers the whole object, so a changed number of elements shows even when the
   element type stays the same. The header must declare the array with its bound, since sizeof does
   not compile for an incomplete type. For a pointer it is only the pointer's own size. */
#define OBJECT(o) printf(#o " size %zu\n", sizeof(o))

/* The system records NlHandle embeds, named without their tag. */
typedef struct sockaddr_nl sockaddr_nl;
/* Without these names the calls would have to pass "struct nlmsghdr", and the printed lines would
   start with the word struct. */
typedef struct nlmsghdr nlmsghdr;
typedef struct pelorix_list_head pelorix_list_head;

/* Fields are named one by one here and in the functions below. A field renamed or removed in
   pelorix.h stops the build, but a new one is not reported by name: it shows only as a gap or a
   changed size until a FIELD line is added. */
static void request_frame(void)
{
	RECORD(UbusRequest);
	FIELD(UbusRequest, obj_name);
	FIELD(UbusRequest, method);
	FIELD(UbusRequest, msg);
	FIELD(UbusRequest, handler);

	RECORD(ReplyContext);
	FIELD(ReplyContext, request);
	FIELD(ReplyContext, dest);
}

/* Numbers depend on the target: a pointer takes 4 bytes on a 32-bit machine and 8 on a 64-bit one,
   and the fields behind it move accordingly. Output from one architecture says nothing about
   another. */
static void record_replies(void)
{
	RECORD(DevInfoReply);
	FIELD(DevInfoReply, mac);
	FIELD(DevInfoReply, vendor);
	FIELD(DevInfoReply, model);
	FIELD(DevInfoReply, swversion);
	FIELD(DevInfoReply, hdversion);
	FIELD(DevInfoReply, description);
	FIELD(DevInfoReply, sn);
	FIELD(DevInfoReply, yvni);
	FIELD(DevInfoReply, workmode);

	RECORD(WanInfoReply);
	FIELD(WanInfoReply, onlinetime);
	FIELD(WanInfoReply, ipaddr);
	FIELD(WanInfoReply, subnetmask);
	FIELD(WanInfoReply, gateway);
	FIELD(WanInfoReply, dns1);
	FIELD(WanInfoReply, dns2);
	FIELD(WanInfoReply, status);
	FIELD(WanInfoReply, ipaddr6);
	FIELD(WanInfoReply, prefix6);
	FIELD(WanInfoReply, prefixlen6);
	FIELD(WanInfoReply, gateway6);
	FIELD(WanInfoReply, dns61);
	FIELD(WanInfoReply, dns62);
	FIELD(WanInfoReply, status6);
	FIELD(WanInfoReply, bytessent);
	FIELD(WanInfoReply, bytesreceived);
	FIELD(WanInfoReply, networktype);
	FIELD(WanInfoReply, pppoename);
	FIELD(WanInfoReply, pppoepwd);

	RECORD(WifiReply);
	FIELD(WifiReply, channel);
	FIELD(WifiReply, txpower);
	FIELD(WifiReply, currentchannel);
	FIELD(WifiReply, bandwidth);
	FIELD(WifiReply, enable);
	FIELD(WifiReply, load);
	FIELD(WifiReply, mode);

	RECORD(WifiStatusReply);
	FIELD(WifiStatusReply, wifiswitch);
	FIELD(WifiStatusReply, wpsswitch);
	FIELD(WifiStatusReply, mirvosync);

	RECORD(WifiApIndexReply);
	FIELD(WifiApIndexReply, hide);
	FIELD(WifiApIndexReply, enable);
	FIELD(WifiApIndexReply, ssid);
	FIELD(WifiApIndexReply, auth);
	FIELD(WifiApIndexReply, key);
	FIELD(WifiApIndexReply, encrypt);
	FIELD(WifiApIndexReply, bssid);

	RECORD(DiagnosticsReply);
	FIELD(DiagnosticsReply, cpuusage);
	FIELD(DiagnosticsReply, memusage);

	RECORD(LedStatusReply);
	FIELD(LedStatusReply, status);

	RECORD(SambaReply);
	FIELD(SambaReply, enable);
	FIELD(SambaReply, anonymous);
	FIELD(SambaReply, path);
	FIELD(SambaReply, username);
	FIELD(SambaReply, password);

	RECORD(ProtocolSwitchReply);
	FIELD(ProtocolSwitchReply, ftpenable);
	FIELD(ProtocolSwitchReply, telnetenable);

	RECORD(ProtocolAccountReply);
	FIELD(ProtocolAccountReply, ftp_user);
	FIELD(ProtocolAccountReply, telnet_user);
	FIELD(ProtocolAccountReply, ftp_password);
	FIELD(ProtocolAccountReply, telnet_password);

	RECORD(WanCfgReply);
	FIELD(WanCfgReply, server_name);
	FIELD(WanCfgReply, ac_name);
	FIELD(WanCfgReply, nat);
	FIELD(WanCfgReply, mtu);
	FIELD(WanCfgReply, connect_type);

	RECORD(DevTypeReply);
	FIELD(DevTypeReply, protocol);
	FIELD(DevTypeReply, os_type);
	FIELD(DevTypeReply, devtype);

	RECORD(DevNumReply);
	FIELD(DevNumReply, wired);
	FIELD(DevNumReply, wifi_2g);
	FIELD(DevNumReply, wifi_5g);
}

/* The entries carry their link as the member list. Code that gets from an embedded link back to
   its entry subtracts the offset printed for list, so moving that member affects such code even if
   the other fields stay in place. */
static void list_replies(void)
{
	RECORD(pelorix_list_head);
	FIELD(pelorix_list_head, next);
	FIELD(pelorix_list_head, prev);

	RECORD(LanInfoEntry);
	FIELD(LanInfoEntry, idx);
	FIELD(LanInfoEntry, connecttype);
	FIELD(LanInfoEntry, usbandwidth);
	FIELD(LanInfoEntry, dsbandwidth);
	FIELD(LanInfoEntry, hostname);
	FIELD(LanInfoEntry, mac);
	FIELD(LanInfoEntry, internetaccess);
	FIELD(LanInfoEntry, storageaccess);
	FIELD(LanInfoEntry, ipaddr);
	FIELD(LanInfoEntry, model);
	FIELD(LanInfoEntry, band);
	FIELD(LanInfoEntry, active);
	FIELD(LanInfoEntry, port);
	FIELD(LanInfoEntry, uploadspeed);
	FIELD(LanInfoEntry, downloadspeed);
	FIELD(LanInfoEntry, packetssent);
	FIELD(LanInfoEntry, packetsreceived);
	FIELD(LanInfoEntry, crcerror);
	FIELD(LanInfoEntry, negorate);
	FIELD(LanInfoEntry, bytessent);
	FIELD(LanInfoEntry, bytesreceived);
	FIELD(LanInfoEntry, list);

	RECORD(WifiApEntry);
	/* Reserved members are printed like the others, so their bytes appear as a field and not as an
	   unexplained gap. */
	FIELD(WifiApEntry, reserved);
	FIELD(WifiApEntry, hide);
	FIELD(WifiApEntry, enable);
	FIELD(WifiApEntry, ssid);
	FIELD(WifiApEntry, auth);
	FIELD(WifiApEntry, key);
	FIELD(WifiApEntry, list);

	RECORD(NeighbourEntry);
	FIELD(NeighbourEntry, channel);
	FIELD(NeighbourEntry, rssi);
	FIELD(NeighbourEntry, band);
	FIELD(NeighbourEntry, ssid);
	FIELD(NeighbourEntry, bssid);
	FIELD(NeighbourEntry, networktype);
	FIELD(NeighbourEntry, standard);
	FIELD(NeighbourEntry, reserved);
	FIELD(NeighbourEntry, list);

	RECORD(BlacklistEntry);
	FIELD(BlacklistEntry, idx);
	FIELD(BlacklistEntry, mac);
	FIELD(BlacklistEntry, name);
	FIELD(BlacklistEntry, list);

	RECORD(UbusArray);
	FIELD(UbusArray, array);
	FIELD(UbusArray, type);
}

static void identity(void)
{
	RECORD(RouterVersion);
	FIELD(RouterVersion, version);
	FIELD(RouterVersion, build_century);
	FIELD(RouterVersion, build_year);
	FIELD(RouterVersion, build_month);
	FIELD(RouterVersion, build_day);

	RECORD(MemCfg);
	FIELD(MemCfg, size);
	FIELD(MemCfg, vendor);

	OBJECT(g_route_name);
}

/* The line WanConfig.mtu with offset 3 and size 2 means bytes 3 and 4, so the next field can start
   at 5. An odd offset for a 2-byte value is possible because the record has alignment 1. */
static void lan_wan(void)
{
	RECORD(LanConfig);
	FIELD(LanConfig, mac);
	FIELD(LanConfig, ipaddr);
	FIELD(LanConfig, netmask);

	RECORD(WanConfig);
	FIELD(WanConfig, wan_index);
	FIELD(WanConfig, reserved);
	FIELD(WanConfig, conn_type);
	FIELD(WanConfig, mtu);
	FIELD(WanConfig, flag_on);
	FIELD(WanConfig, flag_off);
	FIELD(WanConfig, mac);
	FIELD(WanConfig, pppoe_user);
	FIELD(WanConfig, pppoe_service);
	FIELD(WanConfig, pppoe_ac);
	FIELD(WanConfig, ipaddr);
	FIELD(WanConfig, netmask);
	FIELD(WanConfig, gateway);
	FIELD(WanConfig, dns1);
	FIELD(WanConfig, dns2);
	FIELD(WanConfig, conn_num);
	FIELD(WanConfig, wan_index_end);
}

static void wifi(void)
{
	RECORD(SsidCfg);
	FIELD(SsidCfg, index);
	FIELD(SsidCfg, ssid);
	FIELD(SsidCfg, key);
	FIELD(SsidCfg, encrypt);
	FIELD(SsidCfg, bssid);
	FIELD(SsidCfg, enable);
	FIELD(SsidCfg, band);
	FIELD(SsidCfg, txpower);
	FIELD(SsidCfg, channel);
	FIELD(SsidCfg, ipaddr);
	FIELD(SsidCfg, netmask);

	RECORD(WlanBandCfg);
	FIELD(WlanBandCfg, count);
	/* Two elements are printed because the distance between their offsets is the size of one
	   element. The argument is used as written, so the lines read WlanBandCfg.ssid[0] and
	   WlanBandCfg.ssid[1]. */
	FIELD(WlanBandCfg, ssid[0]);
	FIELD(WlanBandCfg, ssid[1]);

	OBJECT(wifi_iface);
}

static void devices(void)
{
	RECORD(DevCfgRecord);
	FIELD(DevCfgRecord, mac);
	FIELD(DevCfgRecord, name);
	FIELD(DevCfgRecord, os_type);
	FIELD(DevCfgRecord, reserved);
	FIELD(DevCfgRecord, access);
	FIELD(DevCfgRecord, wps_switch);
	FIELD(DevCfgRecord, internet_access);
	FIELD(DevCfgRecord, storage_access);
	FIELD(DevCfgRecord, devtype);
	FIELD(DevCfgRecord, ipaddr);

	RECORD(SavedDevice);
	FIELD(SavedDevice, mac);
	FIELD(SavedDevice, name);

	OBJECT(g_save_devs_info);
}

static void bandwidth(void)
{
	RECORD(LimitRow);
	FIELD(LimitRow, mac);
	FIELD(LimitRow, usbandwidth);
	FIELD(LimitRow, dsbandwidth);

	OBJECT(g_devs_bandwidth_enable);
	OBJECT(g_devs_bandwidth_info);
}

static void accounts(void)
{
	RECORD(ForbiddenUser);
	FIELD(ForbiddenUser, check);
	FIELD(ForbiddenUser, reserved);
	FIELD(ForbiddenUser, name);

	OBJECT(forbidden_set_user);
}

static void neighbours(void)
{
	RECORD(AdjWifiDev);
	FIELD(AdjWifiDev, ssid);
	FIELD(AdjWifiDev, signal);
	FIELD(AdjWifiDev, bssid);
}

/* do_wl_scan fills these records. Its text helpers take their limit from the size of the
   destination field, so a different size here also changes where a long SSID or label is cut. */
static void site_survey(void)
{
	RECORD(SiteSurveyEntry);
	FIELD(SiteSurveyEntry, band_width);
	FIELD(SiteSurveyEntry, channel);
	FIELD(SiteSurveyEntry, signal);
	FIELD(SiteSurveyEntry, nettype);
	FIELD(SiteSurveyEntry, nctrlsb);
	FIELD(SiteSurveyEntry, security);
	FIELD(SiteSurveyEntry, crypto);
	FIELD(SiteSurveyEntry, mac);
	FIELD(SiteSurveyEntry, encode);
	FIELD(SiteSurveyEntry, ssid);

	RECORD(SiteSurveyList);
	FIELD(SiteSurveyList, count);
	/* entries is a pointer to an array allocated separately, so its size is that of a pointer
	   whatever the number of access points. */
	FIELD(SiteSurveyList, entries);
}

static void netlink(void)
{
	RECORD(sockaddr_nl);
	FIELD(sockaddr_nl, nl_family);
	FIELD(sockaddr_nl, nl_pad);
	FIELD(sockaddr_nl, nl_pid);
	FIELD(sockaddr_nl, nl_groups);

	/* Offsets 0, 4, 6, 8 and 12 and a size of 16 are expected from the kernel's definition; the
	   payload limit in redirection.cpp is built on that size. */
	RECORD(nlmsghdr);
	FIELD(nlmsghdr, nlmsg_len);
	FIELD(nlmsghdr, nlmsg_type);
	FIELD(nlmsghdr, nlmsg_flags);
	FIELD(nlmsghdr, nlmsg_seq);
	FIELD(nlmsghdr, nlmsg_pid);

	RECORD(NlHandle);
	FIELD(NlHandle, h_fd);
	FIELD(NlHandle, h_local);
	FIELD(NlHandle, h_peer);
	FIELD(NlHandle, h_type);
	FIELD(NlHandle, h_flags);
	FIELD(NlHandle, h_seq);
	FIELD(NlHandle, h_expect_seq);
	FIELD(NlHandle, h_tx_nlh);
	FIELD(NlHandle, h_tx_size);
	FIELD(NlHandle, h_tx_len);
	FIELD(NlHandle, h_rx_nlh);
	FIELD(NlHandle, h_rx_size);

	/* g_handle is a pointer, so this prints 4 or 8 and not the size of NlHandle. */
	OBJECT(g_handle);

	/* set_redirection sends this record to the kernel byte for byte, with its full size as the
	   length. A shifted field would still compile and be sent, but the receiver would read other
	   bytes. The record must also stay within the 992 bytes of payload that one message can carry. */
	RECORD(RedirectionMsg);
	FIELD(RedirectionMsg, enable);
	FIELD(RedirectionMsg, kind);
	FIELD(RedirectionMsg, code);
	FIELD(RedirectionMsg, reserved);
	FIELD(RedirectionMsg, url);
}

static void gb2312(void)
{
	RECORD(UnicodeGb2Pair);
	FIELD(UnicodeGb2Pair, unicode);
	/* The member may share its name with the function around it, because C keeps struct members in
	   a name space of their own. */
	FIELD(UnicodeGb2Pair, gb2312);

	OBJECT(unicode_gb2_tbl);
}

/* The call order fixes the order of the output lines. The exit status is 0 whatever the numbers
   are: a wrong layout is found only by comparing the output, so a successful run alone proves
   nothing. */
int main(void)
{
	request_frame();
	record_replies();
	list_replies();
	identity();
	lan_wan();
	wifi();
	devices();
	bandwidth();
	accounts();
	neighbours();
	site_survey();
	netlink();
	gb2312();
	return 0;
}
