// The negamax driver (placeholder until the search lands).
#include "minimax.h"
