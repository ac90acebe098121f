// The progress bar of long renders: drawn on standard error when that is a terminal, at
// most a few times a second, and wiped before the summary line.
#pragma once

#include <chrono>
#include <cstdint>

class ProgressBar {
public:
    // Draws nothing unless `enabled` and standard error is a terminal.
    explicit ProgressBar(bool enabled);
    ~ProgressBar();
    void update(std::int64_t done, std::int64_t total);
    void clear();

private:
    bool active;
    bool drawn = false;
    std::chrono::steady_clock::time_point lastDraw{};
};
