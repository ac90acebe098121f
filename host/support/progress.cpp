/*
 * Redraws a single terminal line in place by returning the carriage, and remembers whether a bar
 * is showing so that clearing, also done on destruction, writes only when needed.
 */
#include "host/support/progress.h"

#include <cstdio>

#if defined(_WIN32)
#include <io.h>
#define VST2HOST_ISATTY _isatty
#define VST2HOST_FILENO _fileno
#else
#include <unistd.h>
#define VST2HOST_ISATTY isatty
#define VST2HOST_FILENO fileno
#endif

ProgressBar::ProgressBar(bool enabled) : active(enabled && VST2HOST_ISATTY(VST2HOST_FILENO(stderr)) != 0) {}

ProgressBar::~ProgressBar() { clear(); }

void ProgressBar::update(std::int64_t done, std::int64_t total)
{
    if (!active || total <= 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    // The first draw and the finished state skip the 100 ms limit, so a full bar is not lost to
    // it.
    if (drawn && now - lastDraw < std::chrono::milliseconds(100) && done < total)
        return;
    lastDraw = now;
    constexpr int kWidth = 40;
    const double fraction = done >= total ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
    // Truncated, so 30 of 80 fills 15 cells and shows 37%.
    const int filled = static_cast<int>(fraction * kWidth);
    char bar[kWidth + 1];
    for (int i = 0; i < kWidth; ++i)
        bar[i] = i < filled ? '#' : '.';
    bar[kWidth] = '\0';
    std::fprintf(stderr, "\r[%s] %3d%%", bar, static_cast<int>(fraction * 100.0));
    std::fflush(stderr);
    drawn = true;
}

void ProgressBar::clear()
{
    if (!drawn)
        return;
    // The bar takes 47 columns, so 60 blanks cover it.
    std::fprintf(stderr, "\r%60s\r", "");
    std::fflush(stderr);
    drawn = false;
}
