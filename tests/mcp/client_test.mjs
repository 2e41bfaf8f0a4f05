// The official TypeScript SDK drives `quillo mcp`: it lists the tools, calls
// each one (the draft tools against the fake WeChat account), and checks
// errors, progress and cancellation. The SDK itself validates every
// structuredContent against the tool's outputSchema.
//
//   node client_test.mjs QUILLO FAKE_WECHAT SOURCE_DIR
import assert from 'node:assert/strict';
import { test, after } from 'node:test';
import { copyFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { loadSdk, makeWorld, runCli, startFakeWeChat, writeArticle } from './support.mjs';

const [quillo, fakeBinary, sourceDir] = process.argv.slice(2);
const sdk = await loadSdk(sourceDir);
if (!sdk) {
  console.log('SKIPPED: the MCP SDK is not in .cache/ (scripts/fetch-test-data.sh fetches it)');
  process.exit(77);
}
const { Client, StdioClientTransport, McpError, Ajv } = sdk;

const fake = await startFakeWeChat(fakeBinary);
const world = makeWorld(fake.url);
let stderrText = '';

async function connect() {
  const transport = new StdioClientTransport({
    command: quillo,
    args: ['mcp'],
    env: world.env,
    cwd: world.work,
    stderr: 'pipe',
  });
  transport.stderr.on('data', (d) => (stderrText += d));
  const client = new Client({ name: 'quillo-test', version: '1.0.0' });
  await client.connect(transport);
  return client;
}
const client = await connect();
after(async () => {
  await client.close();
  fake.stop();
});

// The data a tool answered with, after checking that its text content
// holds the same JSON.
function data(result) {
  assert.equal(result.isError, false, JSON.stringify(result.content));
  assert.deepEqual(JSON.parse(result.content[0].text), result.structuredContent);
  return result.structuredContent;
}
function toolError(result) {
  assert.equal(result.isError, true);
  assert.equal(result.structuredContent, undefined);
  return JSON.parse(result.content[0].text);
}
const call = (name, args, options) => client.callTool({ name, arguments: args }, undefined, options);
// A bad argument under 2025-11-25: the tool's failure, naming the argument.
async function badArgument(promise, argument) {
  const error = toolError(await promise);
  assert.equal(error.code, 'INVALID_INPUT');
  assert.equal(error.details.argument, argument);
  assert.match(error.message, new RegExp(`"${argument}"`));
}
async function rejectsWith(promise, code, argument) {
  await assert.rejects(promise, (e) => {
    assert.ok(e instanceof McpError, String(e));
    assert.equal(e.code, code);
    if (argument) assert.match(e.message, new RegExp(`"${argument}"`));
    return true;
  });
}

// Each tool and the command it runs.
const COMMANDS = {
  convert_markdown: 'wechat convert',
  preview_article: 'wechat preview',
  list_themes: 'wechat themes',
  show_theme: 'wechat themes show',
  create_draft: 'wechat draft create',
  update_draft: 'wechat draft update',
  list_drafts: 'wechat draft list',
  get_draft: 'wechat draft get',
  delete_draft: 'wechat draft delete',
  publish_draft: 'wechat publish',
  check_account: 'wechat account',
  send_preview: 'wechat draft preview',
};

test('lists every tool with schemas, the output schemas those of quillo schema', async () => {
  const { tools } = await client.listTools();
  assert.deepEqual(tools.map((t) => t.name).sort(), Object.keys(COMMANDS).sort());
  const all = runCli(quillo, world, ['schema']).envelope.data.schemas;
  const ajv = new Ajv({ strict: true, strictRequired: false });
  for (const tool of tools) {
    assert.equal(tool.inputSchema.type, 'object');
    assert.equal(tool.inputSchema.additionalProperties, false);
    assert.ok(tool.description.length > 40, tool.name);
    ajv.compile(tool.inputSchema);
    ajv.compile(tool.outputSchema);
    assert.deepEqual(tool.outputSchema, all[COMMANDS[tool.name]], tool.name);
  }
  assert.deepEqual(tools.find((t) => t.name === 'delete_draft').inputSchema.required,
    ['media_id', 'confirm']);
});

test('convert_markdown answers what the convert command answers, from a path or from text', async () => {
  const path = writeArticle(world.work, 'post.md', { title: '转换' });
  const fromPath = data(await call('convert_markdown', { path: 'post.md', theme: 'default' }));
  const cli = runCli(quillo, world, ['wechat', 'convert', '--input', 'post.md', '-t', 'default']);
  assert.deepEqual(fromPath, cli.envelope.data);
  assert.equal(fromPath.title, '转换');
  assert.match(fromPath.html, /<section|<p/);

  const text = `---\ntitle: 来自文本\n---\n\n正文 *强调*。\n`;
  const fromText = data(await call('convert_markdown', { markdown: text, no_darkmode: true }));
  assert.equal(fromText.input, '<stdin>');
  assert.equal(fromText.title, '来自文本');
  assert.deepEqual(fromText.meta, { title: '来自文本' });
  assert.doesNotMatch(fromText.html, /data-darkmode/);

  const written = data(await call('convert_markdown', { path, output_path: 'out/post.html' }));
  assert.equal(written.html, undefined);
  assert.ok(existsSync(join(world.work, 'out/post.html')));
});

test('preview_article and the theme tools', async () => {
  const preview = data(await call('preview_article', { path: 'post.md', output_path: 'p.html' }));
  assert.equal(preview.html_path, 'p.html');
  assert.ok(existsSync(join(world.work, 'p.html')));

  const themes = data(await call('list_themes', {}));
  assert.ok(themes.themes.some((t) => t.name === 'default' && t.source === 'builtin'));
  const shown = data(await call('show_theme', { name: themes.themes[0].name }));
  assert.equal(shown.name, themes.themes[0].name);
  assert.ok(shown.yaml.length > 0);
  const missing = toolError(await call('show_theme', { name: 'no-such-theme' }));
  assert.equal(missing.code, 'INVALID_INPUT');
  assert.ok(missing.details.available.includes('default'));
});

test('the draft tools against the fake account, with upload and publish progress', async () => {
  writeArticle(world.work, 'draft.md', { title: '草稿', images: ['a.png', 'b.png'] });
  copyFileSync(join(sourceDir, 'examples', 'images', 'banner.png'), join(world.work, 'cover.png'));
  const dry = data(await call('create_draft',
    { markdown_file: 'draft.md', dry_run: true, cover: 'cover.png' }));
  assert.equal(dry.dry_run, true);
  assert.deepEqual(dry.would_upload.map((i) => i.source), ['a.png', 'b.png', 'cover.png']);
  assert.equal(await fake.count('/cgi-bin/media/uploadimg'), 0);

  const progress = [];
  const created = data(await call('create_draft',
    { markdown_file: 'draft.md', author: '作者', cover: 'cover.png' },
    { onprogress: (p) => progress.push(p) }));
  assert.equal(created.created, true);
  assert.equal(created.title, '草稿');
  assert.deepEqual(progress.map((p) => [p.progress, p.total]), [[1, 3], [2, 3], [3, 3]]);
  assert.match(progress[0].message, /^uploading 1\/3 a\.png/);

  const listed = data(await call('list_drafts', { count: 5 }));
  assert.equal(listed.drafts[0].media_id, created.media_id);
  const got = data(await call('get_draft', { media_id: created.media_id }));
  assert.equal(got.articles[0].author, '作者');

  writeArticle(world.work, 'draft2.md', { title: '改过的草稿' });
  const updated = data(await call('update_draft',
    { media_id: created.media_id, markdown_file: 'draft2.md', cover_media_id: created.thumb_media_id }));
  assert.equal(updated.updated, true);
  assert.equal(data(await call('get_draft', { media_id: created.media_id })).articles[0].title,
    '改过的草稿');

  const checks = [];
  const published = data(await call('publish_draft', { media_id: created.media_id, wait: true },
    { onprogress: (p) => checks.push(p) }));
  assert.equal(published.status, 'published');
  assert.equal(published.article_url, 'https://mp.example.com/s/1');
  // One notification per status check, numbered from 1.
  assert.ok(checks.length >= 1);
  assert.deepEqual(checks.map((p) => p.progress), checks.map((_, i) => i + 1));

  await badArgument(call('delete_draft', { media_id: created.media_id }), 'confirm');
  await badArgument(call('delete_draft', { media_id: created.media_id, confirm: false }), 'confirm');
  const deleted = data(await call('delete_draft', { media_id: created.media_id, confirm: true }));
  assert.deepEqual(deleted, { deleted: true, media_id: created.media_id });
  const gone = toolError(await call('get_draft', { media_id: created.media_id }));
  assert.equal(gone.code, 'WECHAT_API_ERROR');
  assert.equal(gone.details.errcode, 40007);
});

test('failures: the envelope error as content, bad arguments as tool failures', async () => {
  const notFound = toolError(await call('convert_markdown', { path: 'missing.md' }));
  assert.deepEqual(notFound, { code: 'FILE_NOT_FOUND', message: 'input file not found: missing.md' });
  const cli = runCli(quillo, world, ['wechat', 'convert', '--input', 'missing.md']);
  assert.deepEqual(notFound, cli.envelope.error);

  await badArgument(call('convert_markdown', { path: 5 }), 'path');
  await badArgument(call('convert_markdown', { path: 'post.md', colour: 'red' }), 'colour');
  await badArgument(call('convert_markdown', {}), 'path');
  await badArgument(call('list_drafts', { count: 21 }), 'count');
  await badArgument(call('list_drafts', { count: 2.5 }), 'count');
  // An unknown tool stays the protocol's error.
  await rejectsWith(call('no_such_tool', {}), -32602);
  // A value that looks like a flag stays the value it is.
  const odd = toolError(await call('get_draft', { media_id: '--help' }));
  assert.equal(odd.code, 'WECHAT_API_ERROR');
});

test('a cancelled upload stops between images, and the server goes on serving', async () => {
  const images = ['slow-1.png', 'slow-2.png', 'slow-3.png', 'slow-4.png', 'slow-5.png'];
  writeArticle(world.work, 'slow.md', { title: '慢', images });
  const before = await fake.count('/cgi-bin/media/uploadimg');
  const abort = new AbortController();
  const running = call('create_draft', { markdown_file: 'slow.md', cover: 'cover.png' }, {
    signal: abort.signal,
    onprogress: () => abort.abort('changed my mind'),
  });
  await assert.rejects(running);
  // Every upload would have finished by now.
  await new Promise((r) => setTimeout(r, 3500));
  const sent = (await fake.count('/cgi-bin/media/uploadimg')) - before;
  // The first progress note may come before the first upload has started,
  // so a loaded machine can cancel before any image was sent.
  assert.ok(sent <= 2, `uploads after the cancellation: ${sent}`);
  assert.equal(await fake.count('/cgi-bin/draft/add'), 1);
  assert.ok(data(await call('list_themes', {})).themes.length > 0);
});

test('a publish wait neither blocks other requests nor outlives its cancellation', async () => {
  const abort = new AbortController();
  let checks = 0;
  let firstCheck;
  const checked = new Promise((r) => (firstCheck = r));
  const waiting = call('publish_draft', { media_id: 'SLOW_1', wait: true, timeout_seconds: 600 },
    { signal: abort.signal, onprogress: () => { checks++; firstCheck(); } });
  waiting.catch(() => {});
  await checked;
  const started = Date.now();
  await client.ping();
  data(await call('list_themes', {}));
  data(await call('convert_markdown', { markdown: '# 并行\n\n正文' }));
  assert.ok(Date.now() - started < 3000, 'answers waited for the publish wait');

  abort.abort();
  await assert.rejects(waiting);
  const polls = await fake.count('/cgi-bin/freepublish/get');
  await new Promise((r) => setTimeout(r, 2500));
  assert.equal(await fake.count('/cgi-bin/freepublish/get'), polls);
  assert.ok(checks >= 1);
  assert.ok(data(await call('list_drafts', {})).total_count >= 0);
});

test('no secret in anything the server wrote', () => {
  assert.ok(!stderrText.includes(world.secret));
});

test('every tool output and every command output validates against its schema', async () => {
  // The SDK checked each structuredContent above; here the command line's
  // own envelopes, for every command `quillo schema` describes.
  const schemas = runCli(quillo, world, ['schema']).envelope.data.schemas;
  const ajv = new Ajv({ strict: false });
  writeArticle(world.work, 'cli.md', { title: '命令行', images: ['cli-1.png'] });
  const cli = (args) => runCli(quillo, world, args).envelope;
  const created = cli(['wechat', 'draft', 'create', '--markdown-file', 'cli.md', '--cover', 'cover.png']);
  const runs = {
    version: [cli(['version'])],
    init: [cli(['init']), cli(['init'])],
    'config path': [cli(['config', 'path'])],
    'config set': [cli(['config', 'set', 'wechat.default_author', '某人'])],
    'config get': [cli(['config', 'get', 'wechat.default_author']), cli(['config', 'get', 'nope'])],
    'config list': [cli(['config', 'list'])],
    'wechat convert': [cli(['wechat', 'convert', '-i', 'cli.md']),
      cli(['wechat', 'convert', '-i', 'cli.md', '-o', 'cli.html'])],
    'wechat themes': [cli(['wechat', 'themes']),
      cli(['wechat', 'themes', '--gallery', 'gallery.html'])],
    'wechat themes show': [cli(['wechat', 'themes', 'show', 'default']),
      cli(['wechat', 'themes', 'show', 'default', '--output', 'themes/mine.yaml'])],
    'wechat preview': [cli(['wechat', 'preview', '-i', 'cli.md'])],
    'wechat draft create': [created,
      cli(['wechat', 'draft', 'create', '--markdown-file', 'cli.md', '--dry-run'])],
    'wechat draft list': [cli(['wechat', 'draft', 'list', '--with-content'])],
    'wechat draft get': [cli(['wechat', 'draft', 'get', created.data?.media_id ?? ''])],
    'wechat draft update': [
      cli(['wechat', 'draft', 'update', created.data?.media_id ?? '', '--markdown-file', 'cli.md']),
      cli(['wechat', 'draft', 'update', created.data?.media_id ?? '', '--html-file', 'cli.html',
        '--title', 'T', '--dry-run'])],
    'wechat publish': [cli(['wechat', 'publish', created.data?.media_id ?? '']),
      cli(['wechat', 'publish', created.data?.media_id ?? '', '--wait'])],
    'wechat account': [cli(['wechat', 'account'])],
    'wechat draft preview': [cli(['wechat', 'draft', 'preview', created.data?.media_id ?? '',
      '--to-wechat-id', 'reviewer01'])],
    'wechat draft delete': [cli(['wechat', 'draft', 'delete', created.data?.media_id ?? ''])],
    schema: [cli(['schema']), cli(['schema', 'wechat', 'convert'])],
  };
  assert.deepEqual(Object.keys(runs).sort(), Object.keys(schemas).sort());
  for (const [command, envelopes] of Object.entries(runs)) {
    const validate = ajv.compile(schemas[command]);
    for (const envelope of envelopes) {
      assert.equal(envelope.ok, true, `${command}: ${JSON.stringify(envelope.error)}`);
      assert.ok(validate(envelope.data),
        `${command}: ${JSON.stringify(validate.errors)} in ${JSON.stringify(envelope.data)}`);
    }
  }
  // The schemas are strict enough to catch a stray or missing member.
  const convert = ajv.compile(schemas['wechat convert']);
  const sample = structuredClone(runs['wechat convert'][0].data);
  assert.ok(!convert({ ...sample, stray: 1 }));
  delete sample.title;
  assert.ok(!convert(sample));
});
