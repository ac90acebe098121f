// Builds without liblilv: one group that says so.
#include "host/validate/lv2/lv2_checks.h"

namespace {

void unavailable(const ValidationOptions&, CheckLog& log) { log.fatal("this veltrana-host was built without LV2 support (liblilv)"); }

}  // namespace

std::span<const CheckGroup> lv2CheckGroups()
{
    static constexpr CheckGroup kGroups[] = {{1, "bundle", unavailable}};
    return kGroups;
}
