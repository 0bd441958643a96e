# Two servers behind nginx on one PostgreSQL and one Redis, all started by the suite itself:
# events, presence and tickets crossing servers, and a server killed under an open page.
lw_add_e2e(e2e-cluster cluster/cluster.test.mjs LABELS cluster TIMEOUT 600)
