# The settings screen: frame, second factor and signed-in devices, against a real server.
lw_add_e2e(e2e-settings-security settings/security.test.mjs TIMEOUT 600)
