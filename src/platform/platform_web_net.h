// The page's broker connection as the page's event reader sees it.
#pragma once

// 1 once when a message arrived or the connection's state changed since the last call, else 0;
// the event reader then hands the game a PLATFORM_EVENT_NETWORK.
int platform_net_take_wake(void);
