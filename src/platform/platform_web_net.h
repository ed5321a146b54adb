// The page's broker connection as the page's event reader sees it, and why a page has no online
// play.
#pragma once

// Why a page that is not a secure one has no online play (no cryptography, nothing opens): one
// line of the online screen.
constexpr const char *WEB_NET_NOT_SECURE = "online play needs https:// or http://127.0.0.1";

// 1 once when a message arrived or the connection's state changed since the last call, else 0;
// the event reader then hands the game a PLATFORM_EVENT_NETWORK.
int platform_net_take_wake(void);
