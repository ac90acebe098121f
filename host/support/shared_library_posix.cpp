#include "host/support/shared_library.h"

#include "host/support/host_error.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

class PosixSharedLibrary final : public SharedLibrary {
public:
    explicit PosixSharedLibrary(void* library) : handle(library) {}
    ~PosixSharedLibrary() override { dlclose(handle); }

    void* symbol(const char* name) const override { return dlsym(handle, name); }
    void* nativeHandle() const override { return handle; }

private:
    void* handle;
};

// What the file holds from byte `offset` on, `size` bytes of it, or false when it ends sooner.
bool readAt(std::FILE* file, std::uint64_t offset, void* bytes, std::size_t size)
{
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 && std::fread(bytes, 1, size, file) == size;
}

[[noreturn]] void damaged(const std::filesystem::path& path, const std::string& why)
{
    failPlugin(path.string() + ": cannot load as a library (damaged: " + why + ")");
}

}  // namespace

void checkLibraryFile(const std::filesystem::path& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return;  // the loader says what it is
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return;  // the loader says why
    struct Closer {
        std::FILE* file;
        ~Closer() { std::fclose(file); }
    } closer{file};
    ElfW(Ehdr) header{};
    if (std::fread(&header, 1, sizeof header, file) != sizeof header ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return;  // not ELF at all: the loader's own message says so
    if (fseeko(file, 0, SEEK_END) != 0)
        return;
    const auto fileSize = static_cast<std::uint64_t>(ftello(file));
    const auto endOf = [&](std::uint64_t offset, std::uint64_t size) {
        return offset > fileSize || size > fileSize - offset ? fileSize + 1 : offset + size;
    };
    const std::string ofTheFile = " of a file of " + std::to_string(fileSize) + " bytes";
    if (header.e_ident[EI_CLASS] != ELFCLASS64 && header.e_ident[EI_CLASS] != ELFCLASS32)
        damaged(path, "no ELF class");
    if (header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32))
        return;  // a library for the other word size: the loader says "wrong ELF class"
    if (header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0)
        damaged(path, "no valid program headers");
    const std::uint64_t tableBytes = static_cast<std::uint64_t>(header.e_phnum) * sizeof(ElfW(Phdr));
    if (endOf(header.e_phoff, tableBytes) > fileSize)
        damaged(path, "its program headers lie past the end" + ofTheFile);
    std::vector<ElfW(Phdr)> segments(header.e_phnum);
    if (!readAt(file, header.e_phoff, segments.data(), tableBytes))
        damaged(path, "its program headers cannot be read");
    // A segment that reaches past the file's end would be mapped all the same, and touching
    // its missing pages kills the process with SIGBUS.
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const ElfW(Phdr)& segment = segments[i];
        if (segment.p_type == PT_NULL || segment.p_filesz == 0)
            continue;
        if (endOf(segment.p_offset, segment.p_filesz) > fileSize)
            damaged(path, "segment " + std::to_string(i) + " needs " + std::to_string(segment.p_offset + segment.p_filesz) +
                              " bytes" + ofTheFile + "; it was cut short");
    }
}

std::unique_ptr<SharedLibrary> SharedLibrary::open(const std::filesystem::path& path)
{
    // dlopen searches the library path for a bare name; a plug-in is always a file we name.
    std::string name = path.string();
    if (name.find('/') == std::string::npos)
        name = "./" + name;
    checkLibraryFile(path);
    dlerror();
    // RTLD_NOW as the demanding hosts load it; RTLD_NODELETE: a plug-in's code stays mapped
    // after dlclose, because threads, atexit handlers and static runtimes inside it (a
    // statically linked libstdc++ keeps its exception pool there) may outlive its last call.
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) {
        const char* reason = dlerror();
        failPlugin(path.string() + ": cannot load as a library (" + (reason ? reason : "unknown reason") + ")");
    }
    return std::make_unique<PosixSharedLibrary>(handle);
}
