// The help viewer.
#pragma once

// Shows ./help.txt a page at a time until a leave button; the main menu's "Help". Returns 1.
int psp_help_menu(void);
