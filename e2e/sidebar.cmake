# Channel sidebar, server menu, user panel, dialogs and keyboard, end to end.
lw_add_e2e(e2e-sidebar communities/sidebar.test.mjs TIMEOUT 600)
