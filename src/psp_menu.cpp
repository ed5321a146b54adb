// The main menu (placeholder until the menus land).
#include "psp_menu.h"

int psp_main_menu(void)
{
    return 1;
}
void string_fill_with_space(char *, int) {}
