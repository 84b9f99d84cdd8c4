// The daemon object table: every object name the library asks for by row.
// Its order is the public row numbering (enum pelorix_object), so each row
// carries its own index and the compiler holds the two together.
#pragma once

#include "pelorix.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

// What a row names: one daemon object, one object per attached device
// ("%d" takes the device's index), or only the front of other names.
enum class ObjectKind { fixed, indexed, prefix };

struct ObjectRow {
	const char *name;
	int32_t index;
	ObjectKind kind;
};

// Row 0, the empty text, doubles as the default of missing reply texts.
// The prefixes name no object of their own.
inline constexpr ObjectRow object_table[] = {
	{"", PELORIX_OBJ_NONE, ObjectKind::prefix},
	{"dralod", PELORIX_OBJ_DRALOD, ObjectKind::prefix},
	{"dralod.devinfo", PELORIX_OBJ_DEVINFO, ObjectKind::fixed},
	{"dralod.laninfo", PELORIX_OBJ_LANINFO, ObjectKind::fixed},
	{"dralod.laninfo.%d", PELORIX_OBJ_LANINFO_IDX, ObjectKind::indexed},
	{"dralod.waninfo", PELORIX_OBJ_WANINFO, ObjectKind::fixed},
	{"dralod.wifi.1.ap", PELORIX_OBJ_WIFI1_AP, ObjectKind::prefix},
	{"dralod.wifi.2.ap", PELORIX_OBJ_WIFI2_AP, ObjectKind::prefix},
	{"dralod.ledswitch", PELORIX_OBJ_LEDSWITCH, ObjectKind::fixed},
	{"dralod.usb.samba", PELORIX_OBJ_SAMBA, ObjectKind::fixed},
	{"dralod.wifi", PELORIX_OBJ_WIFI, ObjectKind::fixed},
	{"dralod.wifi.1.ap.1", PELORIX_OBJ_WIFI1_AP1, ObjectKind::fixed},
	{"dralod.wifi.2.ap.1", PELORIX_OBJ_WIFI2_AP1, ObjectKind::fixed},
	{"dralod.wifi.1.ap.4", PELORIX_OBJ_WIFI1_AP4, ObjectKind::fixed},
	{"dralod.wifi.2.ap.4", PELORIX_OBJ_WIFI2_AP4, ObjectKind::fixed},
	{"dralod.wifi.1", PELORIX_OBJ_WIFI1, ObjectKind::fixed},
	{"dralod.wifi.2", PELORIX_OBJ_WIFI2, ObjectKind::fixed},
	{"dralod.wifi.blacklist", PELORIX_OBJ_BLACKLIST, ObjectKind::fixed},
	{"dralod.neighbourinfo", PELORIX_OBJ_NEIGHBOURINFO, ObjectKind::fixed},
	{"dralod.vorna.mf", PELORIX_OBJ_VORNA_MF, ObjectKind::fixed},
};

consteval bool rows_in_index_order()
{
	for (size_t i = 0; i < std::size(object_table); i++)
		if (object_table[i].index != static_cast<int32_t>(i))
			return false;
	return true;
}

static_assert(std::size(object_table) == PELORIX_OBJ_COUNT, "one row per object index");
static_assert(rows_in_index_order(), "each row sits at its own index");

// The name of row index; index must be a row.
constexpr const char *object_name(uint32_t index)
{
	return object_table[index].name;
}
