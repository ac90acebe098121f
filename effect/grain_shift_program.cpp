/*
 * Gives a new program record its table defaults and the name Init.
 */
#include "effect/grain_shift_program.h"

#include <cstring>

GrainShiftProgram::GrainShiftProgram()
{
    for (int i = 0; i < kNumParameters; ++i)
        values[i] = kParameters[i].programDefault;
    // Zeroes all 24 bytes, since setName writes only up to its terminator.
    std::memset(name, 0, sizeof name);
    setName("Init");
}

void GrainShiftProgram::setName(const char* text)
{
    int n = 0;
    for (; text[n] != 0 && n < kNameSize - 1; ++n)
        name[n] = text[n];
    name[n] = 0;
}
