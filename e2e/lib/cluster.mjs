// Two servers sharing one PostgreSQL, one Redis, one uploads folder and one key, behind nginx, all
// on loopback and all started (and stopped) by the suite itself.
import { execFile, execFileSync, spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import { promisify } from 'node:util';
import { launchBrowser } from './browser.mjs';
import { ROOT, startServer } from './server.mjs';

const run = promisify(execFile);
const ENGINES = path.join(ROOT, 'scripts/engines.sh');
const NODE_NAMES = ['a', 'b'];
const NGINX_BIN = process.env.LW_NGINX ?? '/usr/sbin/nginx';

/** The `KEY=value` lines of the engines' env file (values hold `&` and `?`: not for a shell). */
function readEnvFile(file) {
  const env = {};
  for (const line of readFileSync(file, 'utf8').split('\n')) {
    const eq = line.indexOf('=');
    if (eq > 0) env[line.slice(0, eq).trim()] = line.slice(eq + 1).trim();
  }
  return env;
}

/**
 * A throw-away PostgreSQL and Redis on Unix sockets. The folder sits in the world-traversable
 * temporary folder: as root, PostgreSQL runs as its own user and must reach it.
 */
async function startEngines() {
  const dir = mkdtempSync(path.join(tmpdir(), 'lw-cluster-engines-'));
  const stop = () => run('bash', [ENGINES, 'stop', dir]).catch(() => rmSync(dir, { recursive: true, force: true }));
  try {
    await run('bash', [ENGINES, 'start', dir], { timeout: 120_000 });
  } catch (err) {
    await stop();
    throw new Error(`engines did not start: ${err.stderr || err.message}`);
  }
  const env = readEnvFile(path.join(dir, 'env'));
  if (!env.LW_TEST_PG_URL || !env.LW_TEST_REDIS_URL) throw new Error(`engines env file without addresses:\n${JSON.stringify(env)}`);
  return { dir, pgUrl: env.LW_TEST_PG_URL, redisUrl: env.LW_TEST_REDIS_URL, stop, stopNow: () => execFileSync('bash', [ENGINES, 'stop', dir], { stdio: 'ignore' }) };
}

/** A free loopback port, held by the returned listener until `release` so nothing else takes it. */
async function reservePort() {
  const holder = createServer();
  await new Promise((resolve, reject) => holder.once('error', reject).listen(0, '127.0.0.1', resolve));
  return { port: holder.address().port, release: () => new Promise((resolve) => holder.close(resolve)) };
}

const upstream = (name, servers) => `  upstream ${name} {\n${servers.map((s) => `    server ${s};`).join('\n')}\n  }`;

/**
 * The proxy's `http` block content. Without a cookie, requests go to the servers round robin; a
 * cookie `lw_node=<name>` picks an upstream whose primary is that server and whose backup is the
 * others. A dead server is skipped, WebSockets are upgraded on /ws, and each answer names the
 * servers that were tried for it.
 */
function proxyConfig({ listen, servers }) {
  const addresses = Object.values(servers);
  const lines = [upstream('lumenwick', addresses)];
  for (const [name, address] of Object.entries(servers))
    lines.push(upstream(`lumenwick_${name}`, [address, ...addresses.filter((a) => a !== address).map((a) => `${a} backup`)]));
  const pins = Object.keys(servers).map((name) => `    ${name} lumenwick_${name};`);
  lines.push(`  map $cookie_lw_node $lumenwick_pool {\n    default lumenwick;\n${pins.join('\n')}\n  }`);
  lines.push(`  map $http_upgrade $connection_upgrade {
    default upgrade;
    '' close;
  }
  server {
    listen ${listen};
    client_max_body_size 60m;
    proxy_http_version 1.1;
    proxy_set_header Host $http_host;
    proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;
    proxy_set_header X-Forwarded-Proto $scheme;
    proxy_set_header Upgrade $http_upgrade;
    proxy_set_header Connection $connection_upgrade;
    proxy_next_upstream error timeout;
    add_header X-Lumenwick-Upstream $upstream_addr always;
    location / {
      proxy_pass http://$lumenwick_pool;
    }
    location /ws {
      proxy_pass http://$lumenwick_pool;
      proxy_read_timeout 1h;
      proxy_send_timeout 1h;
    }
  }`);
  return lines.join('\n');
}

/** nginx in a prefix folder of its own, in the foreground, on `port` (already reserved). */
async function startNginx(dir, port, httpBlock, release) {
  mkdirSync(path.join(dir, 'temp'), { recursive: true });
  const conf = path.join(dir, 'nginx.conf');
  const root = process.getuid?.() === 0;
  writeFileSync(
    conf,
    `${root ? 'user root;\n' : ''}worker_processes 1;
pid ${dir}/nginx.pid;
error_log ${dir}/error.log warn;
events {
  worker_connections 512;
}
http {
  access_log off;
  client_body_temp_path ${dir}/temp/body;
  proxy_temp_path ${dir}/temp/proxy;
  fastcgi_temp_path ${dir}/temp/fastcgi;
  uwsgi_temp_path ${dir}/temp/uwsgi;
  scgi_temp_path ${dir}/temp/scgi;
${httpBlock}
}
`,
  );
  await release();
  const proc = spawn(NGINX_BIN, ['-p', dir, '-c', conf, '-g', 'daemon off;'], { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  proc.stdout.on('data', (d) => (out += d));
  proc.stderr.on('data', (d) => (out += d));
  const exited = new Promise((resolve) => proc.once('exit', (code, signal) => resolve(code ?? signal)));
  const url = `http://127.0.0.1:${port}`;
  const log = () => {
    try {
      return out + readFileSync(path.join(dir, 'error.log'), 'utf8');
    } catch {
      return out;
    }
  };
  const stop = async () => {
    if (proc.exitCode === null && proc.signalCode === null) proc.kill('SIGTERM');
    await exited;
  };
  // Ready once it answers; a port lost since the reservation shows as an early exit.
  const deadline = Date.now() + 15_000;
  for (;;) {
    const gone = await Promise.race([exited, new Promise((r) => setTimeout(() => r(undefined), 50))]);
    if (gone !== undefined) throw new Error(`nginx exited (${gone}):\n${log()}`);
    const answered = await fetch(`${url}/`, { signal: AbortSignal.timeout(2000) }).then(
      () => true,
      () => false,
    );
    if (answered) break;
    if (Date.now() > deadline) {
      await stop();
      throw new Error(`nginx did not answer on ${url}:\n${log()}`);
    }
  }
  return { url, port, proc, stop, log };
}

/** Whether a child process is still running (a killed one has a signal, not an exit code). */
const running = (proc) => proc.exitCode === null && proc.signalCode === null;

/**
 * The whole cluster: engines, two servers (`a` and `b`) and the proxy whose address is the
 * servers' public origin.
 * Everything started is stopped by `stop`, also after a failed start.
 */
export async function startCluster() {
  const root = mkdtempSync(path.join(tmpdir(), 'lw-cluster-'));
  const nodes = {};
  let engines;
  let proxyPort;
  let proxy;
  const stop = async () => {
    await proxyPort?.release();
    await proxy?.stop().catch(() => {});
    await Promise.all(Object.values(nodes).map((n) => (running(n.proc) ? n.stop() : undefined)));
    await engines?.stop();
    rmSync(root, { recursive: true, force: true });
    process.off('exit', stopNow);
  };
  // Last resort when the runner exits without the suite's `after`: nothing may outlive it.
  const stopNow = () => {
    if (proxy && running(proxy.proc)) proxy.proc.kill('SIGTERM');
    for (const n of Object.values(nodes)) if (running(n.proc)) n.proc.kill('SIGKILL');
    try {
      engines?.stopNow();
    } catch {
      // Already gone.
    }
    rmSync(root, { recursive: true, force: true });
  };
  process.on('exit', stopNow);
  try {
    engines = await startEngines();
    const uploads = path.join(root, 'uploads');
    const keyFile = path.join(root, 'secret.key');
    writeFileSync(keyFile, randomBytes(32), { mode: 0o600 });
    proxyPort = await reservePort();
    const origin = `http://127.0.0.1:${proxyPort.port}`;
    const shared = ['--database', engines.pgUrl, '--redis', engines.redisUrl, '--uploads', uploads, '--secret-key-file', keyFile, '--trusted-proxy', '127.0.0.1'];
    // Started together: they take turns on the schema, as servers of one deployment would.
    await Promise.all(
      NODE_NAMES.map(async (name) => {
        nodes[name] = await startServer({
          dataDir: path.join(root, `data-${name}`),
          args: [...shared, '--public-origin', origin],
        });
      }),
    );
    const servers = Object.fromEntries(NODE_NAMES.map((name) => [name, `127.0.0.1:${nodes[name].port}`]));
    mkdirSync(path.join(root, 'nginx'));
    proxy = await startNginx(path.join(root, 'nginx'), proxyPort.port, proxyConfig({ listen: `127.0.0.1:${proxyPort.port}`, servers }), proxyPort.release);
  } catch (err) {
    await stop();
    throw err;
  }
  return {
    url: proxy.url,
    nodes,
    /** The address (host:port) of each server, as the proxy's answers name them. */
    address: (name) => `127.0.0.1:${nodes[name].port}`,
    /** Kills a server outright, as a crash would, and waits until it is gone. */
    kill: async (name) => {
      const { proc } = nodes[name];
      if (!running(proc)) return;
      const gone = new Promise((resolve) => proc.once('exit', resolve));
      proc.kill('SIGKILL');
      await gone;
    },
    /** Every log of the run, by file name, for the artifacts of a failed run. */
    logs: () => ({
      'cluster-node-a.log': nodes.a?.output() ?? '',
      'cluster-node-b.log': nodes.b?.output() ?? '',
      'cluster-nginx.log': proxy?.log() ?? '',
    }),
    stop,
  };
}

/**
 * A suite's cluster and browser, started before its tests and stopped after them. `live.server.url`
 * is the proxy, so the account helpers work unchanged; `live.cluster` is the rest.
 * Logs are written to `logDir` at the end.
 */
export function clusterAndBrowser({ logDir } = {}) {
  const live = { server: undefined, cluster: undefined, browser: undefined };
  before(async () => {
    live.cluster = await startCluster();
    live.server = { url: live.cluster.url };
    live.browser = await launchBrowser();
  });
  after(async () => {
    await live.browser?.close().catch(() => {});
    if (live.cluster && logDir) for (const [file, text] of Object.entries(live.cluster.logs())) writeFileSync(path.join(logDir, file), text);
    await live.cluster?.stop();
  });
  return live;
}

/**
 * `live` whose new browser contexts carry the cookie that pins them, through the proxy, to one
 * server: pass it to the account helpers.
 */
export function pinnedTo(live, name) {
  return {
    server: live.server,
    browser: {
      newContext: async (options) => {
        const context = await live.browser.newContext(options);
        await context.addCookies([{ name: 'lw_node', value: name, url: live.server.url }]);
        return context;
      },
    },
  };
}
