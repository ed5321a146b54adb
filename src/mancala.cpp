// The search's board (placeholder until the search lands).
#include "mancala.h"
