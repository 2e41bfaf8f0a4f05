// Looks at converted articles the way a reader on a phone does: every
// built-in theme's output for the example article, every container kind, a
// Chinese technical article and the real documents under tests/data/articles,
// rendered by headless Chromium 375 px wide in a column shaped like WeChat's
// article body (justified, 16 px side margins, nothing wider than it).
// Each article is read twice, in the light and in WeChat's dark mode (every
// element's dark-mode colours applied over a #191919 page, the rest left in
// its light colours). Fails when visible text has a contrast below 4.5:1
// (3:1 for large text) against the background it is drawn on, in either
// view, when a block other than a body paragraph takes the column's
// justification, when an article scrolls sideways, when an image of the
// Markdown is missing from the page, when a list item's text does not sit on
// the line of its marker, when a code line wraps, when a line of prose starts
// with full-width closing punctuation, when a heading is not larger than
// the body text, or when a diagram's label is shown smaller than 12 px.
//
// usage: node check.mjs <quillo binary> <source dir>
// QUILLO_BROWSER_KEEP=<dir> keeps the pages there for a look by hand.
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {pathToFileURL} from 'node:url';

const [quillo, sourceDir] = process.argv.slice(2);
if (!quillo || !sourceDir) {
  console.error('usage: node check.mjs <quillo binary> <source dir>');
  process.exit(2);
}

function findChromium() {
  for (const name of ['chromium-headless-shell', 'chromium', 'chromium-browser']) {
    const found = spawnSync('sh', ['-c', `command -v ${name}`], {encoding: 'utf8'});
    if (found.status === 0 && found.stdout.trim()) return found.stdout.trim();
  }
  return null;
}

const chromium = findChromium();
if (!chromium) {
  console.error('chromium not found: the browser check needs Debian\'s chromium-headless-shell ' +
                '(bash scripts/install-deps.sh installs it)');
  process.exit(1);
}

const themes = fs.readdirSync(path.join(sourceDir, 'src/theme/themes'))
                   .filter((f) => f.endsWith('.yaml'))
                   .map((f) => f.slice(0, -5))
                   .sort();
const articlesDir = path.join(sourceDir, 'tests/data/articles');
// containers.md holds every container kind and callout type, which the
// example article shows only some of; drawings.md formulas of every form and
// three kinds of diagram; diagrams.md every kind of diagram at a size that
// a phone's column would shrink.
const documents = [
  path.join(sourceDir, 'examples/article.md'),
  path.join(sourceDir, 'tests/browser/containers.md'),
  path.join(sourceDir, 'tests/browser/drawings.md'),
  path.join(sourceDir, 'tests/browser/diagrams.md'),
  path.join(sourceDir, 'tests/browser/asyncio-zh.md'),
].concat(fs.readdirSync(articlesDir).filter((f) => f.endsWith('.md')).sort().map(
    (f) => path.join(articlesDir, f)));

// The image sources a reader expects from the Markdown: inline images,
// reference images and HTML img tags, outside fenced code.
function imagesOf(markdown) {
  const prose = markdown.replace(/^ {0,3}(```|~~~)[^\n]*\n[\s\S]*?^ {0,3}\1[^\n]*$/gm, '');
  const refs = new Map();
  for (const m of prose.matchAll(/^ {0,3}\[([^\]]+)\]:\s*<?([^\s>]+)>?/gm)) {
    refs.set(m[1].toLowerCase(), m[2]);
  }
  const found = [];
  for (const m of prose.matchAll(/!\[[^\]]*\]\(\s*<?([^\s)>]+)>?[^)]*\)|!\[([^\]]*)\]\[([^\]]*)\]|<img\b[^>]*\bsrc\s*=\s*["']([^"']+)["']/g)) {
    if (m[1]) found.push(m[1]);
    else if (m[4]) found.push(m[4]);
    else {
      const src = refs.get((m[3] || m[2]).toLowerCase());
      if (src) found.push(src);
    }
  }
  return found;
}

function escapeAttr(text) {
  return text.replace(/&/g, '&amp;').replace(/"/g, '&quot;');
}

function convert(doc, theme) {
  const run = spawnSync(quillo, ['wechat', 'convert', '--input', doc, '--theme', theme],
                        {encoding: 'utf8', maxBuffer: 64 << 20});
  let envelope;
  try {
    envelope = JSON.parse(run.stdout);
  } catch {
    throw new Error(`quillo printed no envelope for ${doc} (${theme}): ${run.stderr}`);
  }
  if (!envelope.ok) {
    throw new Error(`convert ${doc} (${theme}) failed: ${JSON.stringify(envelope.error)}`);
  }
  return envelope.data.html;
}

// One article in a frame shaped like the reader's page: white, with the
// editor's 16 px side margins, justified text, and no element wider than the
// column, as WeChat's article body sets them. A dark frame is read as in
// WeChat's dark mode: the checker applies the dark-mode colour attributes.
function frameFor(doc, theme, html, dark) {
  const base = pathToFileURL(path.dirname(doc) + '/').href;
  const inner = `<!doctype html><html><head><meta charset="utf-8">` +
      `<meta name="viewport" content="width=device-width"><base href="${base}">` +
      `<style>html{scrollbar-width:none}html,body{margin:0;background:#fff;color:#000}` +
      `#article{padding:0 16px;text-align:justify}#article *{max-width:100%!important;` +
      `box-sizing:border-box}</style></head>` +
      `<body><div id="article">${html}</div></body></html>`;
  const name = `${theme}${dark ? ' (dark)' : ''}: ${path.relative(sourceDir, doc)}`;
  const images = JSON.stringify(imagesOf(fs.readFileSync(doc, 'utf8')));
  return `<iframe data-name="${escapeAttr(name)}" data-images="${escapeAttr(images)}" ` +
      `data-dark="${dark ? 1 : 0}" ` +
      `style="width:375px;height:4000px;border:0;display:block" ` +
      `srcdoc="${escapeAttr(inner)}"></iframe>`;
}

const workDir = fs.mkdtempSync(path.join(os.tmpdir(), 'quillo-browser-'));
const checker = fs.readFileSync(new URL('./checker.js', import.meta.url), 'utf8');
const failures = [];
try {
  for (const theme of themes) {
    const frames = [];
    for (const doc of documents) {
      const html = convert(doc, theme);
      frames.push(frameFor(doc, theme, html, false), frameFor(doc, theme, html, true));
    }
    const page = `<!doctype html><html><head><meta charset="utf-8">` +
        `<script>${checker}</script></head><body style="margin:0">${frames.join('')}</body></html>`;
    const pageFile = path.join(workDir, `${theme}.html`);
    fs.writeFileSync(pageFile, page);
    if (process.env.QUILLO_BROWSER_KEEP) {
      fs.mkdirSync(process.env.QUILLO_BROWSER_KEEP, {recursive: true});
      fs.copyFileSync(pageFile, path.join(process.env.QUILLO_BROWSER_KEEP, `${theme}.html`));
    }
    const run = spawnSync(chromium, [
      '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--allow-file-access-from-files', `--user-data-dir=${path.join(workDir, 'profile-' + theme)}`,
      '--window-size=375,2000', '--virtual-time-budget=10000', '--dump-dom',
      pathToFileURL(pageFile).href,
    ], {encoding: 'utf8', maxBuffer: 256 << 20, timeout: 120000});
    const m = /<pre id="findings">([^<]*)<\/pre>/.exec(run.stdout || '');
    if (!m) {
      failures.push(`${theme}: chromium gave no findings (status ${run.status}): ` +
                    (run.stderr || '').slice(-500));
      continue;
    }
    const json = m[1].replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"')
                     .replace(/&amp;/g, '&');
    for (const [name, problems] of Object.entries(JSON.parse(json))) {
      for (const p of problems) failures.push(`${name}: ${p}`);
    }
  }
} finally {
  fs.rmSync(workDir, {recursive: true, force: true});
}

if (failures.length > 0) {
  console.log(failures.join('\n'));
  console.log(`${failures.length} problem(s) a reader would see`);
  process.exit(1);
}
console.log(`${themes.length} themes x ${documents.length} articles: readable, no sideways ` +
            `scrolling, every image present, code lines whole, headings above the body text, ` +
            `diagram labels of 12 px or more`);
