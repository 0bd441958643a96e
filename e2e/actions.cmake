# A message's actions end to end: reactions, who reacted, pins, editing in place, the menu.
lw_add_e2e(e2e-actions actions/actions.test.mjs TIMEOUT 600)
