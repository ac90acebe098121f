// Copying our texts into fixed fields that hosts hand us.
#pragma once

// Fills dst (capacity bytes, terminator included) with as much of src as fits; a null src
// gives an empty text, a null dst or no room writes nothing.
inline void copyText(char* dst, const char* src, int capacity)
{
    if (!dst || capacity <= 0)
        return;
    int n = 0;
    for (; src && src[n] != 0 && n < capacity - 1; ++n)
        dst[n] = src[n];
    dst[n] = 0;
}
