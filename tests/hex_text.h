// Lowercase hex of bytes, as the online records' vectors and kept games write them: the unit
// tests, the fuzz target and the page's records program alike.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>

inline std::string hex_text(const uint8_t *bytes, size_t size)
{
    std::string out;
    char pair[3];
    for (size_t i = 0; i < size; i++) {
        snprintf(pair, sizeof(pair), "%02x", bytes[i]);
        out += pair;
    }
    return out;
}
