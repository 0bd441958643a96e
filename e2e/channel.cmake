# The channel screen end to end: header, tabs, panels, popover, split pane, welcome, phones, sending.
lw_add_e2e(e2e-channel-view channel/view.test.mjs TIMEOUT 600)
