// Mouse buttons and modifier keys as one bit set, the form every mouse event carries.
#pragma once

using CButtonState = int;

enum : CButtonState {
    kLButton = 1 << 0,
    kMButton = 1 << 1,
    kRButton = 1 << 2,
    kShift = 1 << 3,
    kControl = 1 << 4,
    kAlt = 1 << 5,
};
