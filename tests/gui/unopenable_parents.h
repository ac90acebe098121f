// The places no editor window can be made in, as every format's tests try them: a null
// parent, a window the X server does not know, and the test's real window with a DISPLAY
// that names no server. An editor must refuse each one and then open normally.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

namespace test {

struct UnopenableParent {
    const char* what;
    std::uintptr_t parent;    // kHostWindow: the test's own real window
    const char* displayName;  // while trying: DISPLAY; null keeps the test's server
};

inline constexpr std::uintptr_t kHostWindow = 1;

inline constexpr UnopenableParent kUnopenableParents[] = {
    {"a null parent", 0, nullptr},
    {"a window that does not exist", 0x7FFFFFF, nullptr},
    {"no display to open", kHostWindow, ":4077"},
};

// DISPLAY as a case wants it, for as long as this lives.
class DisplayFor {
public:
    explicit DisplayFor(const UnopenableParent& c) : saved(std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "")
    {
        if (c.displayName)
            setenv("DISPLAY", c.displayName, 1);
    }
    ~DisplayFor() { setenv("DISPLAY", saved.c_str(), 1); }
    DisplayFor(const DisplayFor&) = delete;
    DisplayFor& operator=(const DisplayFor&) = delete;

private:
    std::string saved;
};

// The parent a case hands over, given the test's real window.
inline void* parentFor(const UnopenableParent& c, std::uintptr_t hostWindow)
{
    return reinterpret_cast<void*>(c.parent == kHostWindow ? hostWindow : c.parent);
}

}  // namespace test
