// The browser build end to end: each program's page in headless Chromium,
// settings from the address, keys typed into the page, and what the page
// reports (window.mode13: exit code, standard output, frames shown) and draws.
// Counted frames come from VGA_PACE=none runs: at real pace a timer that
// fires late skips a retrace, as a busy machine does natively.
// MODE13_WEB_BIN names the built pages (default ../build-web/bin), and
// CHROMIUM the browser (default /usr/bin/chromium).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { serve } from '../serve.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const pages = process.env.MODE13_WEB_BIN ?? join(here, '..', '..', 'build-web', 'bin');

let server, browser, base;

before(async () => {
  server = await serve(pages, 0);
  base = `http://127.0.0.1:${server.address().port}/`;
  browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium' });
});

after(async () => {
  await browser?.close();
  server?.close();
});

// Opens a program's page; fails the test on any script error in it.
async function open(address) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', error => errors.push(error.message));
  await page.goto(base + address);
  page.errors = errors;
  return page;
}

// The run's report once the program has ended.
async function ended(page) {
  await page.waitForFunction(() => window.mode13.exitCode !== null || window.mode13.error !== null,
                             null, { timeout: 20_000 });
  const run = await page.evaluate(() => window.mode13);
  assert.deepEqual(page.errors, []);
  assert.equal(run.error, null);
  return run;
}

// What the canvas shows: how many pixels are not black, and how many colours.
function canvasSummary(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const colours = new Set();
    let lit = 0;
    for (let i = 0; i < data.length; i += 4) {
      const rgb = data[i] << 16 | data[i + 1] << 8 | data[i + 2];
      colours.add(rgb);
      if (rgb !== 0) ++lit;
    }
    return { width: canvas.width, height: canvas.height, lit, colours: colours.size };
  });
}

describe('programs in a page', () => {
  test('a scripted key ends fire2x2 after exactly that many frames, with fire on the canvas',
       async () => {
    const page = await open('fire2x2.html?VGA_PACE=none&VGA_KEYS=60:x');
    const run = await ended(page);
    assert.equal(run.exitCode, 0);
    assert.equal(run.frames, 60);
    assert.equal(run.stdout, '');
    const screen = await canvasSummary(page);
    assert.deepEqual([screen.width, screen.height], [320, 200]);
    assert.ok(screen.lit > 3000, `only ${screen.lit} pixels alight`);
    assert.ok(screen.colours > 20, `only ${screen.colours} colours`);
    await page.close();
  });

  test('Escape typed into the page ends a running plasma with exit code 0', async () => {
    const page = await open('plasma2x2.html');
    await page.waitForFunction(() => window.mode13.frames >= 10, null, { timeout: 20_000 });
    assert.equal(await page.evaluate(() => window.mode13.exitCode), null);
    await page.keyboard.press('Escape');
    const run = await ended(page);
    assert.equal(run.exitCode, 0);
    assert.equal(run.stdout, '');
    const screen = await canvasSummary(page);
    assert.ok(screen.lit > 60000, `only ${screen.lit} pixels alight`);
    assert.ok(screen.colours > 50, `only ${screen.colours} colours`);
    await page.close();
  });

  test('Ctrl+Pause is Ctrl-Break: ^C on the text screen and exit code 255', async () => {
    const page = await open('fire4x4.html');
    await page.waitForFunction(() => window.mode13.frames >= 1, null, { timeout: 20_000 });
    await page.keyboard.press('Control+Pause');
    const run = await ended(page);
    assert.equal(run.exitCode, 255);
    assert.equal(run.stdout, '^C\r\n');
    await page.close();
  });

  test('palrot loads its driver file and draws the pattern in its turning palette', async () => {
    const page = await open('palrot.html?VGA_PACE=none&VGA_KEYS=30:x');
    const run = await ended(page);
    assert.equal(run.exitCode, 0);
    assert.equal(run.frames, 30);
    assert.equal(run.stdout, '');
    const screen = await canvasSummary(page);
    assert.ok(screen.lit > 60000, `only ${screen.lit} pixels alight`);
    assert.ok(screen.colours > 200, `only ${screen.colours} colours`);
    await page.close();
  });

  test('spin3d spins its default cloud, and reports a point file it cannot read', async () => {
    const spinning = await open('spin3d.html?VGA_PACE=none&VGA_KEYS=20:x');
    const run = await ended(spinning);
    assert.equal(run.exitCode, 0);
    assert.equal(run.frames, 20);
    const screen = await canvasSummary(spinning);
    assert.ok(screen.lit > 300, `only ${screen.lit} pixels alight`);
    await spinning.close();

    const missing = await open('spin3d.html?args=NOPE.PT3');
    const failed = await ended(missing);
    assert.equal(failed.exitCode, 2);
    assert.equal(failed.stdout, 'Runtime error 002 at 0001:0000.\r\n');
    await missing.close();
  });

  test('settings: a headless run draws nothing; a recording is refused with 78', async () => {
    const headless = await open('fire2x1.html?VGA_DISPLAY=none&VGA_KEYS=100:x');
    const run = await ended(headless);
    assert.equal(run.exitCode, 0);
    assert.equal(run.frames, 0);
    await headless.close();

    for (const address of ['plasma2x1.html?VGA_RECORD=out/', 'fire2x4.html?VGA_DISPLAY=terminal',
                           'fire2x4.html?VGA_KEYS=x']) {
      const refused = await open(address);
      const run = await ended(refused);
      assert.equal(run.exitCode, 78, address);
      assert.equal(run.frames, 0, address);
      assert.match(run.stderr, /^VGA_[A-Z]+: .*\n$/, address);
      await refused.close();
    }
  });
});
