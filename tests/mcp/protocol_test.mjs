// `quillo mcp` spoken to line by line, for what an SDK client never sends:
// broken JSON, half an emoji, unknown methods, calls before initialisation,
// a message too large to hold, old protocol versions, the end of the input,
// calls stuck beyond cancellation, and paths that name quillo's own files
// or pipes.
//
//   node protocol_test.mjs QUILLO FAKE_WECHAT
import assert from 'node:assert/strict';
import { after, test } from 'node:test';
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { startFakeWeChat } from './support.mjs';

const [quillo, fakeBinary] = process.argv.slice(2);
const SECRET = 'app-secret-never-shown-4711';

// A test that fails part way leaves its server waiting for input; without
// this the test process would wait for it for ever.
const servers = [];
after(() => servers.forEach((child) => child.kill()));

// A server and a queue of the lines it wrote.
function start(apiBase = 'http://127.0.0.1:9') {
  const home = mkdtempSync(join(tmpdir(), 'quillo-mcp-raw-'));
  const child = spawn(quillo, ['mcp', '--verbose'], {
    cwd: home,
    // Nothing listens on the discard port: WeChat calls fail at once, on loopback.
    env: {
      HOME: home,
      PATH: process.env.PATH,
      WECHAT_APP_ID: 'wx1',
      WECHAT_APP_SECRET: SECRET,
      QUILLO_WECHAT_API_BASE: apiBase,
    },
  });
  servers.push(child);
  const lines = [];
  const waiters = [];
  let buffered = '';
  let stderr = '';
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (d) => {
    buffered += d;
    let nl;
    while ((nl = buffered.indexOf('\n')) >= 0) {
      const line = buffered.slice(0, nl);
      buffered = buffered.slice(nl + 1);
      // Nothing but protocol messages on stdout.
      const message = JSON.parse(line);
      if (waiters.length) waiters.shift()(message);
      else lines.push(message);
    }
  });
  child.stderr.on('data', (d) => (stderr += d));
  const exited = new Promise((r) => child.on('exit', (code) => r(code)));
  return {
    send(message) {
      child.stdin.write((typeof message === 'string' ? message : JSON.stringify(message)) + '\n');
    },
    next() {
      if (lines.length) return Promise.resolve(lines.shift());
      return new Promise((r) => waiters.push(r));
    },
    async request(id, method, params) {
      this.send({ jsonrpc: '2.0', id, method, ...(params ? { params } : {}) });
      return this.next();
    },
    stdin: child.stdin,
    pid: child.pid,
    home,
    stderr: () => stderr,
    // The exit code, with what the server logged when it is not 0.
    async exitCode() {
      const code = await exited;
      if (code !== 0) process.stderr.write(`server exited with ${code}; its stderr:\n${stderr}\n`);
      return code;
    },
  };
}

const init = (version = '2025-11-25') => ({
  protocolVersion: version,
  capabilities: {},
  clientInfo: { name: 'raw', version: '0' },
});

test('refuses tools before initialize, then negotiates the version', async () => {
  const s = start();
  const early = await s.request(1, 'tools/list');
  assert.equal(early.error.code, -32002);
  assert.equal((await s.request(2, 'tools/call', { name: 'list_themes', arguments: {} })).error.code,
    -32002);
  assert.deepEqual((await s.request(3, 'ping')).result, {});

  const older = await s.request('a', 'initialize', init('2024-11-05'));
  assert.equal(older.id, 'a');
  assert.equal(older.result.protocolVersion, '2024-11-05');
  assert.equal(older.result.serverInfo.name, 'quillo');
  assert.deepEqual(older.result.capabilities, { tools: { listChanged: false } });
  s.send({ jsonrpc: '2.0', method: 'notifications/initialized' });
  // That version knows no outputSchema nor structuredContent.
  const tools = (await s.request(4, 'tools/list')).result.tools;
  assert.ok(tools.length >= 10 && tools.every((t) => t.outputSchema === undefined));
  const themes = (await s.request(5, 'tools/call', { name: 'list_themes', arguments: {} })).result;
  assert.equal(themes.structuredContent, undefined);
  assert.ok(JSON.parse(themes.content[0].text).themes.length > 0);

  const unknown = await s.request(6, 'initialize', init('1999-01-01'));
  assert.equal(unknown.result.protocolVersion, '2025-11-25');
  s.stdin.end();
  assert.equal(await s.exitCode(), 0);
});

test('answers bad messages with their error codes and keeps serving', async () => {
  const s = start();
  await s.request(1, 'initialize', init());
  s.send('{"jsonrpc":"2.0","id":2,"method":"ping"');
  let r = await s.next();
  assert.equal(r.error.code, -32700);
  // Read as far as it goes: the id is there, so the caller is not left waiting.
  assert.equal(r.id, 2);
  s.send('{"jsonrpc":"2.0","method":ping,"id":22}');
  r = await s.next();
  assert.equal(r.error.code, -32700);
  assert.equal(r.id, null);
  s.send('[{"jsonrpc":"2.0","id":3,"method":"ping"}]');
  assert.equal((await s.next()).error.code, -32600);
  r = await s.request(4, 'resources/list');
  assert.equal(r.error.code, -32601);
  assert.match(r.error.message, /resources\/list/);
  // Under 2025-11-25 a bad argument is the tool's failure, for the model to see.
  r = await s.request(5, 'tools/call', { name: 'convert_markdown', arguments: { markdown: 1 } });
  assert.equal(r.result.isError, true, JSON.stringify(r));
  assert.deepEqual(JSON.parse(r.result.content[0].text), {
    code: 'INVALID_INPUT',
    message: 'argument "markdown" must be a string',
    details: { argument: 'markdown' },
  });
  r = await s.request(55, 'tools/call', { name: 'no_such_tool', arguments: {} });
  assert.equal(r.error.code, -32602);
  assert.equal(r.error.data.argument, 'name');
  r = await s.request(6, 'tools/call', { arguments: {} });
  assert.equal(r.error.code, -32602);
  assert.equal(r.error.data.argument, 'name');
  s.send({ jsonrpc: '2.0', method: 'notifications/unknown' });
  s.send({ jsonrpc: '2.0', method: 'notifications/cancelled', params: { requestId: 99 } });
  assert.deepEqual((await s.request(7, 'ping')).result, {});
  s.stdin.end();
  assert.equal(await s.exitCode(), 0);
});

test('a huge message is refused without being held, and the next one is served', async () => {
  const s = start();
  await s.request(1, 'initialize', init());
  // What the server holds before the message: a sanitizer build holds far
  // more than a plain one.
  const peakKiB = () =>
    Number(/VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${s.pid}/status`, 'utf8'))[1]);
  const before = peakKiB();
  // 128 MiB of one line, written in pieces as a client would.
  const piece = 'x'.repeat(1 << 20);
  s.stdin.write('{"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"convert_markdown",' +
    '"arguments":{"markdown":"');
  for (let i = 0; i < 128; i++) {
    if (!s.stdin.write(piece)) await new Promise((r) => s.stdin.once('drain', r));
  }
  s.stdin.write('"}}}\n');
  const refused = await s.next();
  assert.equal(refused.error.code, -32600);
  assert.match(refused.error.message, /longer than/);
  assert.equal(refused.id, 2);
  // Never held whole: the most memory the server ever used stays far below it.
  const grown = peakKiB() - before;
  assert.ok(grown < 100 * 1024, `peak memory grew by ${grown} KiB`);
  const r = await s.request(3, 'tools/call',
    { name: 'convert_markdown', arguments: { markdown: '# 还在\n\n正文' } });
  assert.equal(r.result.structuredContent.title, '还在');
  s.stdin.end();
  assert.equal(await s.exitCode(), 0);
});

test('tool failures stay results, and no secret reaches any output', async () => {
  const s = start();
  await s.request(1, 'initialize', init());
  // The API cannot be reached: the draft call fails, naming no secret.
  const r = await s.request(2, 'tools/call', {
    name: 'list_drafts', arguments: {},
  });
  assert.equal(r.result.isError, true);
  const error = JSON.parse(r.result.content[0].text);
  assert.ok(['NETWORK_ERROR', 'WECHAT_AUTH_ERROR', 'WECHAT_API_ERROR'].includes(error.code),
    error.code);
  assert.ok(!JSON.stringify(r).includes(SECRET));
  s.stdin.end();
  assert.equal(await s.exitCode(), 0);
  assert.ok(!s.stderr().includes(SECRET));
});

test('closing the input ends a running publish wait at once, with its answer', async () => {
  const fake = await startFakeWeChat(fakeBinary);
  after(() => fake.stop());
  const s = start(fake.url);
  await s.request(1, 'initialize', init());
  s.send({
    jsonrpc: '2.0',
    id: 2,
    method: 'tools/call',
    params: {
      name: 'publish_draft',
      arguments: { media_id: 'SLOW_1', wait: true, timeout_seconds: 600 },
      _meta: { progressToken: 'p' },
    },
  });
  // The pauses between checks double (1 s, 2 s, 4 s): after the third
  // check the server is in a 4-second pause.
  for (let checks = 0; checks < 3; ) {
    const m = await s.next();
    assert.equal(m.method, 'notifications/progress', JSON.stringify(m));
    assert.equal(m.params.progressToken, 'p');
    checks = m.params.progress;
  }
  const closed = Date.now();
  s.stdin.end();
  // What the wait knew, with the publication to follow on.
  const answer = await s.next();
  assert.equal(answer.id, 2);
  assert.equal(answer.result.isError, false, JSON.stringify(answer));
  assert.equal(answer.result.structuredContent.finished, false);
  assert.equal(answer.result.structuredContent.publish_id, '1001');
  assert.equal(answer.result.structuredContent.polls, 3);
  assert.equal(await s.exitCode(), 0);
  assert.ok(Date.now() - closed < 2000, `exit took ${Date.now() - closed} ms`);
  assert.equal(await fake.count('/cgi-bin/freepublish/get'), 3);
});

test('calls sent just before the input ends are all answered', async () => {
  const s = start();
  // As `printf ... | quillo mcp` sends them: everything, then the end.
  s.send({ jsonrpc: '2.0', id: 1, method: 'initialize', params: init() });
  s.send({ jsonrpc: '2.0', method: 'notifications/initialized' });
  for (const id of [2, 3]) {
    s.send({ jsonrpc: '2.0', id, method: 'tools/call',
      params: { name: 'convert_markdown', arguments: { markdown: `# 第${id}篇\n\n正文` } } });
  }
  s.stdin.end();
  assert.equal((await s.next()).id, 1);
  const answers = [await s.next(), await s.next()].sort((a, b) => a.id - b.id);
  assert.deepEqual(answers.map((a) => a.result.structuredContent.title), ['第2篇', '第3篇']);
  assert.equal(await s.exitCode(), 0);
});

test('half an emoji, as JavaScript cuts it, is served with U+FFFD and a warning', async () => {
  const s = start();
  await s.request(1, 'initialize', init());
  // JSON.stringify writes a lone surrogate as an escape.
  const cut = '# 标题\n\n笑😀'.slice(0, -1);
  const r = await s.request(2, 'tools/call', { name: 'convert_markdown', arguments: { markdown: cut } });
  assert.equal(r.result.isError, false, JSON.stringify(r));
  assert.match(r.result.structuredContent.html, /笑\uFFFD/);
  s.stdin.end();
  assert.equal(await s.exitCode(), 0);
  assert.match(s.stderr(), /level=WARN .*U\+FFFD/);
});

test('an id reused while its call runs is refused, and the call answers once', async () => {
  const fake = await startFakeWeChat(fakeBinary);
  after(() => fake.stop());
  const s = start(fake.url);
  await s.request(1, 'initialize', init());
  const call = { jsonrpc: '2.0', id: 7, method: 'tools/call',
    params: { name: 'publish_draft', arguments: { media_id: 'SLOW_2', wait: true } } };
  s.send(call);
  s.send(call);
  s.send({ jsonrpc: '2.0', id: 7, method: 'ping' });
  for (let i = 0; i < 2; i++) {
    const refused = await s.next();
    assert.equal(refused.id, 7);
    assert.equal(refused.error?.code, -32600, JSON.stringify(refused));
  }
  s.stdin.end();
  const answer = await s.next();
  assert.equal(answer.id, 7);
  assert.equal(answer.result.structuredContent.finished, false, JSON.stringify(answer));
  assert.equal(await s.exitCode(), 0);
  assert.equal(await fake.count('/cgi-bin/freepublish/submit'), 1);
});

test('what one call defines in TeX never reaches the next', async () => {
  const convert = async (s, id, markdown) => {
    const r = await s.request(id, 'tools/call', { name: 'convert_markdown', arguments: { markdown } });
    assert.equal(r.result.isError, false, JSON.stringify(r.result.content));
    return r.result.structuredContent.html;
  };
  const probe = '# 分数\n\n$$\\frac{a}{b}$$\n';
  const fresh = start();
  await fresh.request(1, 'initialize', init());
  const want = await convert(fresh, 2, probe);
  fresh.stdin.end();
  assert.equal(await fresh.exitCode(), 0);

  const s = start();
  await s.request(1, 'initialize', init());
  const leaking = await convert(s, 2, '# 分数\n\n$$\\renewcommand{\\frac}[2]{LEAKED}\\frac{a}{b}$$\n');
  assert.notEqual(leaking, want);
  assert.equal(await convert(s, 3, probe), want);
  s.stdin.end();
  assert.equal(await s.exitCode(), 0);
});

// The text of a tool's failure: its code and message.
function toolError(response) {
  assert.equal(response.result?.isError, true, JSON.stringify(response));
  return JSON.parse(response.result.content[0].text);
}

test('no tool reads or writes quillo\'s own files', async () => {
  const s = start();
  const config = join(s.home, '.quillo', 'config.yaml');
  const configText = `wechat:\n  app_id: wx1\n  app_secret: ${SECRET}\n`;
  mkdirSync(join(s.home, '.quillo'), { mode: 0o700 });
  writeFileSync(config, configText);
  writeFileSync(join(s.home, 'post.md'), '# Post\n');
  symlinkSync(config, join(s.home, 'link.yaml'));
  await s.request(1, 'initialize', init());
  const calls = [
    ['convert_markdown', { markdown: '# x', output_path: config }, 'output'],
    ['convert_markdown', { path: 'post.md', output_path: '.quillo/../.quillo/config.yaml' },
      'output'],
    ['preview_article', { markdown: '# x', output_path: 'link.yaml' }, 'output'],
    ['convert_markdown', { path: config }, 'input'],
    ['convert_markdown', { path: 'link.yaml' }, 'input'],
    ['preview_article', { path: config }, 'input'],
    ['create_draft', { markdown_file: config, dry_run: true }, 'input'],
  ];
  // --png is checked after the browser is looked for.
  if (spawnSync('sh', ['-c', 'command -v chromium']).status === 0) {
    calls.push(['preview_article', { markdown: '# x', output_path: 'page.html', png_path: config },
      'output']);
  }
  let id = 10;
  for (const [name, args, role] of calls) {
    const r = await s.request(id++, 'tools/call', { name, arguments: args });
    assert.ok(!JSON.stringify(r).includes(SECRET), JSON.stringify(r));
    const error = toolError(r);
    assert.equal(error.code, 'INVALID_INPUT', `${name} ${JSON.stringify(args)}`);
    const named = role === 'output' ? (args.png_path ?? args.output_path) : (args.path ??
      args.markdown_file);
    assert.equal(error.message, `${role} file is quillo's configuration: ${named}`);
  }
  assert.equal(readFileSync(config, 'utf8'), configText);
  s.stdin.end();
  assert.equal(await s.exitCode(), 0);
  assert.ok(!s.stderr().includes(SECRET));
});

test('outputs that are pipes are refused at once and never hold the server', { timeout: 60000 },
  async () => {
  const s = start();
  assert.equal(spawnSync('mkfifo', [join(s.home, 'fifo')]).status, 0);
  await s.request(1, 'initialize', init());
  // More calls than may run at once: none may stay waiting on the pipe.
  for (let i = 0; i < 10; i++) {
    s.send({ jsonrpc: '2.0', id: 100 + i, method: 'tools/call', params: {
      name: i % 2 ? 'preview_article' : 'convert_markdown',
      arguments: { markdown: '# x', output_path: 'fifo' } } });
    const error = toolError(await s.next());
    assert.equal(error.code, 'INVALID_INPUT');
    assert.equal(error.message, 'output file is not a regular file: fifo');
  }
  const r = await s.request(2, 'tools/call', { name: 'convert_markdown',
    arguments: { markdown: '# 还在' } });
  assert.equal(r.result.structuredContent.title, '还在');
  s.stdin.end();
  assert.equal(await s.exitCode(), 0);
});

test('cancelled calls stuck on a lock free their places, and the input\'s end ends the server',
  { timeout: 60000 }, async () => {
    const s = start();
    // Another process holds the token cache's lock, so every call that
    // needs a token waits where no cancellation reaches.
    const dir = join(s.home, '.quillo');
    mkdirSync(dir, { mode: 0o700 });
    // A group of its own, so that the sleep under flock ends with it.
    const holder = spawn('flock', [join(dir, 'wechat-token-wx1.json.lock'), '-c',
      'echo locked; exec sleep 600'], { stdio: ['ignore', 'pipe', 'inherit'], detached: true });
    after(() => process.kill(-holder.pid));
    await new Promise((r) => holder.stdout.once('data', r));
    holder.stdout.destroy();
    await s.request(1, 'initialize', init());
    const stuck = [10, 11, 12, 13, 14, 15, 16, 17];
    for (const id of stuck) {
      s.send({ jsonrpc: '2.0', id, method: 'tools/call',
        params: { name: 'list_drafts', arguments: {} } });
    }
    const busy = await s.request(18, 'tools/call', { name: 'list_themes', arguments: {} });
    assert.equal(busy.error?.code, -32000, JSON.stringify(busy));
    for (const id of stuck) {
      s.send({ jsonrpc: '2.0', method: 'notifications/cancelled', params: { requestId: id } });
    }
    const served = await s.request(19, 'tools/call', { name: 'list_themes', arguments: {} });
    assert.ok(served.result.structuredContent.themes.length > 0, JSON.stringify(served));
    s.stdin.end();
    assert.equal(await s.exitCode(), 0);
    // Still held: the calls never got their lock, nor answered.
    assert.equal(holder.exitCode, null);
  });
