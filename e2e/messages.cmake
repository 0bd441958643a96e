# Channel messages end to end: two browsers against one server.
lw_add_e2e(e2e-messages messages/messages.test.mjs TIMEOUT 600)
