# The gateway end to end: a server restart under a signed-in client.
lw_add_e2e(e2e-gateway-reconnect gateway/reconnect.test.mjs TIMEOUT 300)
lw_add_e2e(e2e-gateway-presence gateway/presence.test.mjs TIMEOUT 300)
