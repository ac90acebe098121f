#include "engine/window_table.h"

#include <cmath>

namespace {
constexpr double kPi = 3.141592653589793;
}

void WindowTable::build(std::int32_t grainLength, WindowShape shape)
{
    if (!table)
        return;
    const std::int32_t g = grainLength;
    if (shape == WindowShape::squaredCosine) {
        const double step = kPi / g;
        for (std::int32_t i = 0; i < g; ++i) {
            const double s = std::sin(step * i);
            table[i] = s * s;
        }
    } else {
        // The rising and falling counts are whole numbers, so writing them directly gives
        // the same values as counting up by 1.0 and back down.
        const std::int32_t h = g / 2;
        for (std::int32_t i = 0; i <= h; ++i)
            table[i] = (2.0 * static_cast<double>(i)) / g;
        for (std::int32_t i = h + 1; i < g; ++i)
            table[i] = (2.0 * static_cast<double>(2 * h - i)) / g;
    }
    for (std::int32_t i = g; i < builtLength; ++i)
        table[i] = 0.0;
    builtLength = g;
    builtShape = shape;
}
