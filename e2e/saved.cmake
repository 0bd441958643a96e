# Saved messages, the activity feed and a message's dialogs (forward, report, reminder, history).
lw_add_e2e(e2e-saved saved/saved.test.mjs TIMEOUT 600)
