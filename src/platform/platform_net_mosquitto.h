// The desktop's broker connection as the desktop's event reader sees it: the wake-up for the game.
#pragma once

// True once since a message arrived or the connection's state changed (then false until the next
// one); the desktop's event reader turns it into a PLATFORM_EVENT_NETWORK event.
bool platform_net_take_wake(void);
