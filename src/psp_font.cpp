// The 6x10 font (placeholder until the font table is generated).
#include "psp_font.h"

const uint8_t psp_font_6x10[2560] = {};
