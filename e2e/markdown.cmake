# Message rendering: a page of samples, hostile ones included, in Chromium.
lw_add_e2e(e2e-markdown-samples markdown/samples.test.mjs)
