// Builds without the VST 3 back end: one group that says so.
#include "host/validate/vst3/vst3_checks.h"

namespace {

void unavailable(const ValidationOptions&, CheckLog& log) { log.fatal("this veltrana-host was built without VST 3 support"); }

}  // namespace

std::span<const CheckGroup> vst3CheckGroups()
{
    static constexpr CheckGroup kGroups[] = {{1, "module", unavailable}};
    return kGroups;
}
