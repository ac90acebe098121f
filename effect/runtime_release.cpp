// Linked into every plug-in module on Linux (cmake/VeltranaPluginModule.cmake). The module
// carries its own copy of the C++ runtime (linked statically), and that copy reserves an
// emergency pool for exceptions (about 71 KiB) when the module loads. Nothing frees it, so
// every load and unload by a host would lose it: give it back when the module is unloaded,
// when none of the module's code can run any more.
namespace __gnu_cxx {
void __freeres() noexcept;
}

__attribute__((destructor)) static void releaseRuntimePool() { __gnu_cxx::__freeres(); }
