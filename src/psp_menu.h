// The main menu.
#pragma once

// Shows the main menu until it is left; the game loop. Returns 1.
int psp_main_menu(void);
// Pads text with spaces or cuts it to exactly width characters (buffer of width + 1).
void string_fill_with_space(char *text, int width);
