// The web page as a user drives it, in Debian's chromium-headless-shell,
// against the native editor running headless on the same input: the same
// screen pixel for pixel, the same saved bytes, the same printer bytes.
//
//   node --test web/web_test.mjs    with HZ_WEB_PAGE (build-web/hzedit.html)
//                                   and HZ_BIN_DIR (the native build's bin/)
//
// The cases run in order on one page, as one user's session: each starts
// from the text the one before left.
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {createRequire} from 'node:module';

const require = createRequire(import.meta.url);
const puppeteer = require('puppeteer-core');

const pageFile = path.resolve(process.env.HZ_WEB_PAGE || 'build-web/hzedit.html');
const binDir = path.resolve(process.env.HZ_BIN_DIR || 'build/bin');
const browserPath = process.env.HZ_BROWSER || '/usr/bin/chromium-headless-shell';
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'hz-web-test-'));
const palette = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF];

// Screen places, as the editor lays them out (editor/screen_layout.h).
const glyphInStrip = (i) => ({x: 16 * i + 8, y: 51});
const hpjet = {x: 5 * 64 + 12, y: 27};

let browser, page, cdp;
let nativeText = null;  // the native editor's file, as the last native run left it
let nativeRuns = 0;

// Runs the native editor headless on `script` over the text the page has
// now; returns its last screen (RGB), its file and its printer's bytes.
function runNative(script, name = 'untitled.txt') {
  const dir = path.join(scratch, 'native-' + ++nativeRuns);
  fs.mkdirSync(path.join(dir, 'state'), {recursive: true});
  // The font from the current folder, as a user's own copy would be found.
  for (const font of ['CCLIB.16', 'UNIFONT.16'])
    if (fs.existsSync(path.join(binDir, font))) fs.symlinkSync(path.join(binDir, font), path.join(dir, font));
  const file = path.join(dir, name);
  if (nativeText) fs.writeFileSync(file, nativeText);
  fs.writeFileSync(path.join(dir, 'keys.txt'), script + '\n');
  const r = spawnSync(path.join(binDir, 'hzedit'), [name], {
    cwd: dir,
    // A UTF-8 user's locale, as the page's is.
    env: {PATH: process.env.PATH, HOME: dir, LANG: 'C.UTF-8', HZ_DISPLAY: 'headless', HZ_KEYS: 'keys.txt', HZ_SCREEN_DUMP: 'screen.ppm',
          XDG_STATE_HOME: path.join(dir, 'state'), TMPDIR: dir, HZ_PRINTER: path.join(dir, 'printer.out')},
  });
  assert.ok(r.status === 0 || r.status === 3, `native hzedit (status ${r.status}): ${r.stdout}${r.stderr}`);
  const ppm = fs.readFileSync(path.join(dir, 'screen.ppm'));
  const header = ppm.toString('latin1', 0, 20).match(/^P6\n(\d+) (\d+)\n255\n/);
  const out = {width: +header[1], height: +header[2], rgb: ppm.subarray(header[0].length)};
  out.text = fs.existsSync(file) ? fs.readFileSync(file) : null;
  const printer = path.join(dir, 'printer.out');
  out.printed = fs.existsSync(printer) ? fs.readFileSync(printer) : null;
  return out;
}

async function editorWaits() {
  await page.waitForFunction(() => document.documentElement.dataset.hzedit === 'waiting', {timeout: 20000});
}

// The canvas as RGB, checked to hold only palette colours.
async function canvasRgb() {
  const {width, height, data} = await page.evaluate(() => {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
    return {width: c.width, height: c.height, data: btoa(s)};
  });
  return {width, height, rgb: Buffer.from(data, 'base64')};
}

function assertSameScreen(shown, native) {
  assert.equal(shown.width, native.width);
  assert.equal(shown.height, native.height);
  let differ = 0, first = -1;
  for (let i = 0; i < native.rgb.length; ++i)
    if (shown.rgb[i] !== native.rgb[i]) {
      ++differ;
      if (first < 0) first = i;
    }
  const at = Math.floor(first / 3);
  assert.equal(differ, 0, `${differ} colour bytes differ, the first at (${at % native.width}, ${Math.floor(at / native.width)})`);
  for (let i = 0; i < shown.rgb.length; i += 3)
    assert.ok(palette.includes(shown.rgb[i] << 16 | shown.rgb[i + 1] << 8 | shown.rgb[i + 2]));
}

async function clickScreen(x, y) {
  const r = await page.$eval('#screen', (c) => {
    const b = c.getBoundingClientRect();
    return {left: b.left, top: b.top, sx: b.width / c.width, sy: b.height / c.height};
  });
  await page.mouse.click(r.left + (x + 0.5) * r.sx, r.top + (y + 0.5) * r.sy);
}

// The next file the page downloads.
async function download(action) {
  const folder = fs.mkdtempSync(path.join(scratch, 'download-'));
  await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: folder, eventsEnabled: true});
  const done = new Promise((resolve) => {
    cdp.on('Browser.downloadProgress', (e) => { if (e.state === 'completed') resolve(); });
  });
  await action();
  await done;
  const [name] = fs.readdirSync(folder);
  return {name, bytes: fs.readFileSync(path.join(folder, name))};
}

before(async () => {
  browser = await puppeteer.launch({
    executablePath: browserPath,
    userDataDir: path.join(scratch, 'profile'),
    args: ['--no-sandbox', '--lang=en-US'],
  });
  page = await browser.newPage();
  await page.setViewport({width: 1300, height: 1000});
  page.on('pageerror', (e) => console.error('page error:', e.message));
  cdp = await browser.target().createCDPSession();
  await page.goto('file://' + pageFile);
  await editorWaits();
});

after(async () => {
  if (browser) await browser.close();
  fs.rmSync(scratch, {recursive: true, force: true});
});

test('typing and a click in the glyph strip show what the native editor shows', {timeout: 30000}, async () => {
  assert.match(await page.title(), /^untitled\.txt.* – hzedit$/);
  await page.keyboard.type('Hello web');
  const glyph = glyphInStrip(3);
  await clickScreen(glyph.x, glyph.y);
  await editorWaits();
  const native = runNative(`text Hello web\nclick ${glyph.x} ${glyph.y}`);
  assertSameScreen(await canvasRgb(), native);
  assert.match(await page.title(), /^\*untitled\.txt/);
});

test('Save downloads the bytes the native editor saves', {timeout: 30000}, async () => {
  const glyph = glyphInStrip(3);
  const saved = await download(() => page.keyboard.down('Control').then(() => page.keyboard.press('z'))
    .then(() => page.keyboard.up('Control')));
  const native = runNative(`text Hello web\nclick ${glyph.x} ${glyph.y}\nkey 26`);
  assert.equal(saved.name, 'untitled.txt');
  assert.ok(native.text, 'the native editor saved');
  assert.deepEqual(saved.bytes, native.text);
  nativeText = native.text;
  await editorWaits();  // the editor starts again on the saved text
  assert.match(await page.title(), /^untitled\.txt/);
});

test('Chinese composed through the input method is typed as the native editor takes it', {timeout: 30000}, async () => {
  await page.focus('#typing');
  const before = await canvasRgb();
  await cdp.detach();
  cdp = await page.createCDPSession();
  await cdp.send('Input.imeSetComposition', {text: 'zhong', selectionStart: 5, selectionEnd: 5});
  assert.equal(await page.$eval('#composition', (e) => e.textContent), 'zhong');
  assert.deepEqual((await canvasRgb()).rgb, before.rgb, 'the composition is never drawn into the screen');
  await cdp.send('Input.insertText', {text: '中文'});
  await editorWaits();
  assert.equal(await page.$eval('#composition', (e) => e.textContent), '');
  // 中 and 文 are D6D0 and CEC4 in GB2312: the native editor's key bytes.
  const native = runNative('key 214 208 206 196');
  assertSameScreen(await canvasRgb(), native);
  const saved = await download(() => page.keyboard.down('Control').then(() => page.keyboard.press('z'))
    .then(() => page.keyboard.up('Control')));
  assert.equal(saved.bytes.toString('utf8'), '中文' + nativeText.toString('utf8'));
  nativeText = saved.bytes;
  await editorWaits();
});

test('Hpjet shows the pages and offers the printer bytes the native editor prints', {timeout: 30000}, async () => {
  await clickScreen(hpjet.x, hpjet.y);
  await page.waitForFunction(() => !document.getElementById('print-view').hidden, {timeout: 20000});
  await editorWaits();
  const sheets = await page.$$eval('#sheets img', (images) => images.map((i) => i.style.width));
  assert.deepEqual(sheets, ['8.5in']);  // one letter page, for an en-US browser
  const printed = await page.$eval('#print-bytes', async (a) => {
    const bytes = new Uint8Array(await (await fetch(a.href)).arrayBuffer());
    let s = '';
    for (const b of bytes) s += String.fromCharCode(b);
    return btoa(s);
  });
  const native = runNative(`click ${hpjet.x} ${hpjet.y}`);
  assert.ok(native.printed && native.printed.length > 0);
  assert.deepEqual(Buffer.from(printed, 'base64'), native.printed);
  assertSameScreen(await canvasRgb(), native);
  await page.click('#print-close');
});

test('unsaved text is kept as the page goes away and offered on the next visit', {timeout: 30000}, async () => {
  await page.focus('#typing');
  await page.keyboard.type('x');
  await editorWaits();
  assert.match(await page.title(), /^\*/);
  await page.reload();
  await editorWaits();
  await page.waitForFunction(() => !document.getElementById('recovery').hidden, {timeout: 20000});
  assert.match(await page.$eval('#recovery-text', (e) => e.textContent), /untitled\.txt-\d{8}-\d{6}/);
  await page.click('#recovery-open');
  await editorWaits();
  assert.match(await page.title(), /^untitled\.txt/);
  // The kept text, opened: it holds the x (typed at the end, where the
  // print left the cursor) that the reload would have lost.
  nativeText = Buffer.concat([nativeText, Buffer.from('x')]);
  assertSameScreen(await canvasRgb(), runNative(''));
});

test('Open takes a chosen UTF-8 file, shown as the native editor shows it', {timeout: 30000}, async () => {
  const chosen = path.join(scratch, 'chosen');
  fs.mkdirSync(chosen);
  const file = path.join(chosen, 'poem.txt');
  fs.writeFileSync(file, '床前明月光，\n疑是地上霜。\nUTF-8 text\n');
  const input = await page.$('#open-file');
  await input.uploadFile(file);
  await page.waitForFunction(() => document.title.startsWith('poem.txt'), {timeout: 20000});
  await editorWaits();
  nativeText = fs.readFileSync(file);
  assertSameScreen(await canvasRgb(), runNative('', 'poem.txt'));
});

test('a text kept as the page goes away is offered even when IndexedDB did not take it', {timeout: 30000}, async () => {
  await page.focus('#typing');
  await page.keyboard.type('y');
  await editorWaits();
  // The page going away, then its storage lost, as when the browser closes
  // before IndexedDB has written: what localStorage took at once remains.
  const kept = await page.evaluate(async () => {
    window.dispatchEvent(new Event('pagehide'));
    await new Promise((resolve) => setTimeout(resolve, 500));
    // Blocked by the page's open connection, the deletion is done as the
    // page unloads, before the next one opens its storage.
    await new Promise((resolve) => {
      const r = indexedDB.deleteDatabase('/state');
      r.onsuccess = r.onerror = r.onblocked = resolve;
    });
    return Object.keys(localStorage).filter((k) => k.startsWith('hz-recovery/'));
  });
  assert.equal(kept.length, 1);
  assert.match(kept[0], /^hz-recovery\/poem\.txt-\d{8}-\d{6}/);
  await page.reload();
  await editorWaits();
  await page.waitForFunction(() => !document.getElementById('recovery').hidden, {timeout: 20000});
  assert.match(await page.$eval('#recovery-text', (e) => e.textContent), /poem\.txt-\d{8}-\d{6}/);
  await page.click('#recovery-open');
  await page.waitForFunction(() => document.title.startsWith('poem.txt'), {timeout: 20000});
  await editorWaits();
  assert.equal(await page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith('hz-recovery/')).length), 0);
  nativeText = Buffer.concat([Buffer.from('y'), nativeText]);
  assertSameScreen(await canvasRgb(), runNative('', 'poem.txt'));
});
