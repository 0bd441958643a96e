# Being told about a mention end to end: the system notification of a window in the background,
# the title count, the "@" marks, the mentions popover and reading everything.
lw_add_e2e(e2e-notifications notifications/notifications.test.mjs TIMEOUT 600)
