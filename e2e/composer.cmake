# The composer's tools end to end: scheduled, voice and sticker messages between two browsers.
lw_add_e2e(e2e-composer composer/composer.test.mjs TIMEOUT 600)
