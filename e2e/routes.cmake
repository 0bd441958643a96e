# The route table end to end: unknown and legal addresses, failing screens, where sign-in and
# registration land, invitations, the introduction and the phone navigation.
lw_add_e2e(e2e-shell-routes shell/routes.test.mjs TIMEOUT 600)
