// A plug-in's library loaded from the file the user named, the one way every format's loader
// opens one (VST 2 libraries, VST 3 module binaries, CLAP modules): never searched for on a
// library path, checked before it is mapped, every symbol resolved at once, and kept mapped
// after it is closed (threads, atexit handlers and statically linked runtimes inside a
// plug-in may outlive its last call). One file per platform: shared_library_posix.cpp
// (dlopen), shared_library_win32.cpp (LoadLibraryExW).
#pragma once

#include <filesystem>
#include <memory>

// Before a library is mapped: a plug-in problem (exit status 2) for a file whose headers
// promise more than it holds (a library cut short, which the loader would map and the
// process die of); files the loader refuses by itself pass through.
void checkLibraryFile(const std::filesystem::path& path);

class SharedLibrary {
public:
    virtual ~SharedLibrary() = default;

    // Throws a plug-in problem (exit status 2) saying why the file does not load.
    static std::unique_ptr<SharedLibrary> open(const std::filesystem::path& path);

    // The function or object exported under exactly this name, or null.
    virtual void* symbol(const char* name) const = 0;
    // The platform's handle (dlopen's, an HMODULE), for entry points that take it.
    virtual void* nativeHandle() const = 0;
};
