// The help viewer (placeholder until the menus land).
#include "psp_menu_help.h"

int psp_help_menu(void)
{
    return 1;
}
