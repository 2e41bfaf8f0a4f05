// What the MCP client tests share: the SDK fetched into .cache/, the fake
// WeChat account, a private home directory with credentials, images with
// bytes of their own, and running quillo on the command line.
import { spawn, spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { deflateSync } from 'node:zlib';

export const SDK_VERSION = '1.32.2';

// The SDK's modules and the schema validator it ships (Ajv), or null when
// scripts/fetch-test-data.sh could not fetch them.
export async function loadSdk(sourceDir) {
  const root = join(sourceDir, '.cache', 'mcp-sdk', SDK_VERSION);
  const sdk = join(root, 'node_modules', '@modelcontextprotocol', 'sdk', 'dist', 'esm');
  if (!existsSync(join(sdk, 'client', 'index.js'))) return null;
  const load = (p) => import(pathToFileURL(join(sdk, p)).href);
  const { Client } = await load('client/index.js');
  const { StdioClientTransport } = await load('client/stdio.js');
  const { McpError } = await load('types.js');
  const require = createRequire(join(root, 'package.json'));
  const Ajv = require('ajv');
  return { Client, StdioClientTransport, McpError, Ajv: Ajv.default ?? Ajv };
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}
// A 2x2 PNG whose colour is `seed`: every seed gives different bytes, so
// the upload cache never takes one image for another.
export function png(seed) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(2, 0);
  ihdr.writeUInt32BE(2, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 2; // RGB
  const row = Buffer.from([0, seed & 255, (seed >> 8) & 255, 7, seed & 255, 1, 2]);
  const raw = Buffer.concat([row, row]);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

let nextSeed = 1;
// Writes `dir/name` as an article whose body shows the named new images.
export function writeArticle(dir, name, { title = '测试文章', images = [], body = '' } = {}) {
  for (const image of images) writeFileSync(join(dir, image), png(nextSeed++));
  const lines = [`# ${title}`, '', body || '正文第一段，**加粗**与[链接](https://example.com)。', ''];
  for (const image of images) lines.push(`![${image}](${image})`, '');
  writeFileSync(join(dir, name), lines.join('\n'));
  return join(dir, name);
}

// The fake WeChat account: { url, count(path), stop() }.
export async function startFakeWeChat(binary) {
  const child = spawn(binary, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const url = await new Promise((resolve, reject) => {
    let text = '';
    child.stdout.on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve(text.trim());
    });
    child.on('exit', (code) => reject(new Error(`fake wechat server exited with ${code}`)));
  });
  return {
    url,
    async count(path) {
      const res = await fetch(`${url}/_count?path=${encodeURIComponent(path)}`);
      return (await res.json()).count;
    },
    stop() {
      child.stdin.end();
    },
  };
}

// A home directory of its own, an article folder and credentials in the
// environment, the API pointed at the fake account.
export function makeWorld(apiBase) {
  const home = mkdtempSync(join(tmpdir(), 'quillo-mcp-home-'));
  const work = join(home, 'work');
  mkdirSync(work);
  const secret = 'app-secret-' + Math.random().toString(36).slice(2);
  const env = {
    HOME: home,
    PATH: process.env.PATH,
    WECHAT_APP_ID: 'wx0123456789abcdef',
    WECHAT_APP_SECRET: secret,
    QUILLO_WECHAT_API_BASE: apiBase,
  };
  return { home, work, env, secret };
}

// One command-line run: its parsed envelope and its stderr.
export function runCli(quillo, world, args) {
  const r = spawnSync(quillo, args, { cwd: world.work, env: world.env, encoding: 'utf8' });
  let envelope;
  try {
    envelope = JSON.parse(r.stdout);
  } catch {
    throw new Error(`quillo ${args.join(' ')}: no envelope: ${r.stdout}${r.stderr}`);
  }
  return { envelope, stderr: r.stderr, stdout: r.stdout };
}

export function readJSON(path) {
  return JSON.parse(readFileSync(path, 'utf8'));
}
