# Communities end to end: two browsers against one server.
lw_add_e2e(e2e-communities communities/communities.test.mjs TIMEOUT 600)
lw_add_e2e(e2e-communities-permissions communities/permissions.test.mjs TIMEOUT 300)
