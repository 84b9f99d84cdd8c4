/*
 * Maps fault names to kinds and picks the stored fault that applies to a request, counting down
 * its uses.
 */
#include "faults.h"

namespace {

struct KindName {
	const char *name;
	FaultKind kind;
};

const KindName kind_names[] = {
	{"silent", FaultKind::Silent},     {"delay", FaultKind::Delay},
	{"missing", FaultKind::Missing},   {"type", FaultKind::WrongType},
	{"extra", FaultKind::Extra},       {"long", FaultKind::LongText},
	{"nontable", FaultKind::NonTable}, {"oversize", FaultKind::Oversize},
	{"raw", FaultKind::Raw},           {"status", FaultKind::Status},
	{"absent", FaultKind::Absent},     {"flood", FaultKind::Flood},
	{"unannounced", FaultKind::Unannounced},
};

} // namespace

std::optional<FaultKind> fault_kind(const std::string &name)
{
	for (const KindName &k : kind_names)
		if (name == k.name)
			return k.kind;
	return std::nullopt;
}

std::optional<Fault> Faults::take(const std::string &object, const std::string &method)
{
	// Going backwards lets a newer fault hide older ones that match too.
	for (auto it = faults_.rbegin(); it != faults_.rend(); ++it) {
		if ((!it->object.empty() && it->object != object) ||
		    (!it->method.empty() && it->method != method))
			continue;
		Fault f = *it;
		// A count of 1 drops to 0 and the fault is erased; one stored with 0 skips the countdown
		// and stays. base() points one past a reverse iterator's element, hence the next.
		if (it->times > 0 && --it->times == 0)
			faults_.erase(std::next(it).base());
		return f;
	}
	return std::nullopt;
}
