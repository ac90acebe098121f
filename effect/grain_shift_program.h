// One stored program: the eight normalised parameter values and a name of at most 23
// characters and its terminating zero.
#pragma once

#include "effect/parameters.h"

class GrainShiftProgram {
public:
    static constexpr int kNameSize = 24;

    GrainShiftProgram();
    virtual ~GrainShiftProgram() = default;

    // Keeps the first 23 characters of a longer text, so the name is always terminated.
    void setName(const char* text);

    float values[kNumParameters];
    char name[kNameSize];
};
