# Sign-in, registration and session renewal: the built client in Chromium against a real server.
# Each file signs up several accounts (argon2id on a shared machine), hence the longer time-outs.
lw_add_e2e(e2e-auth-session auth/session.test.mjs TIMEOUT 600)
lw_add_e2e(e2e-auth-renewal auth/renewal.test.mjs TIMEOUT 600)
lw_add_e2e(e2e-auth-screens auth/screens.test.mjs TIMEOUT 600)
