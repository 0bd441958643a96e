# Shell behaviours that need a real browser: the offline cache worker.
lw_add_e2e(e2e-shell-asset-cache shell/assetCache.test.mjs TIMEOUT 180)
