// Every plug-in module a host loads and unloads again and again (a scanner, a session
// reopened) gives back what it took: each carries its own C++ runtime, whose exception pool
// the module recipe releases at unload.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <malloc.h>

#include <string>

namespace {

struct Module {
    const char* name;
    const char* path;
};

const Module kModules[] = {
    {"VST 2", VELTRANA_VST2_MODULE},
#ifdef VELTRANA_VST3_MODULE
    {"VST 3", VELTRANA_VST3_MODULE},
#endif
#ifdef VELTRANA_LV2_MODULE
    {"LV2", VELTRANA_LV2_MODULE},
#endif
#ifdef VELTRANA_LV2_UI_MODULE
    {"LV2 UI", VELTRANA_LV2_UI_MODULE},
#endif
};

std::size_t heapInUse() { return mallinfo2().uordblks; }

bool loadAndUnload(const char* path)
{
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return false;
    dlclose(library);
    return dlopen(path, RTLD_NOW | RTLD_NOLOAD) == nullptr;
}

TEST(ModuleUnload, LoadingAgainAndAgainKeepsNothing)
{
    constexpr int kCycles = 20;
    // Less than one exception pool (about 71 KiB) over all the cycles: a module that kept
    // its pool would lose that much each time.
    constexpr std::size_t kTolerance = 32 * 1024;
    for (const Module& m : kModules) {
        ASSERT_TRUE(loadAndUnload(m.path)) << m.name << ": " << m.path << " does not load and unload";
        const std::size_t before = heapInUse();
        for (int i = 0; i < kCycles; ++i)
            ASSERT_TRUE(loadAndUnload(m.path)) << m.name;
        const std::size_t after = heapInUse();
        EXPECT_LT(after > before ? after - before : 0, kTolerance) << m.name << ": " << (after - before) / kCycles
                                                                   << " bytes kept per load";
    }
}

}  // namespace
