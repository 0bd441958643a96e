# What the server adds to the client's pages: their content policy and the downloads.
lw_add_e2e(e2e-server-pages server/pages.test.mjs TIMEOUT 180)
