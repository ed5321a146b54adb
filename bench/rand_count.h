// Counting the computer's coin tosses: how many rand() calls a search made.
#pragma once

#include <stdlib.h>

// How many rand calls were made since srand(seed): the next number is looked up in the series,
// which srand(seed) then starts again. -1 when it is not among the first 64.
inline int rand_calls_since(unsigned seed)
{
    int next = rand();
    srand(seed);
    for (int calls = 0; calls < 64; calls++) {
        if (rand() == next) {
            return calls;
        }
    }
    return -1;
}
