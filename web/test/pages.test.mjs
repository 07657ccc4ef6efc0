// The browser build end to end: each program's page in headless Chromium,
// settings from the address, keys typed into the page, and what the page
// reports (window.mode13: exit code, standard output, frames shown) and draws.
// Counted frames come from VGA_PACE=none runs: at real pace a timer that
// fires late skips a retrace, as a busy machine does natively.
// MODE13_WEB_BIN names the built pages (default ../build-web/bin), and
// CHROMIUM the browser (default /usr/bin/chromium).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { programs as registry } from '../registry.mjs';
import { serve } from '../serve.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const pages = process.env.MODE13_WEB_BIN ?? join(here, '..', '..', 'build-web', 'bin');

let server, browser, base;
// The deadline of a wait, for a machine with every core busy: only a
// failing test waits it out.
const patience = { timeout: 60_000 };
// Waits for `count` more frames than the page has shown so far.
async function framesOn(page, count) {
  const shown = await page.evaluate(() => window.mode13.frames);
  await page.waitForFunction(n => window.mode13.frames >= n, shown + count, patience);
}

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
                             null, patience);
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
    await page.waitForFunction(() => window.mode13.frames >= 10, null, patience);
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
    await page.waitForFunction(() => window.mode13.frames >= 1, null, patience);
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

// The picture's pixels as ffmpeg decodes the PNG at `path`: RGB bytes.
function decodedRgb(path) {
  return execFileSync('ffmpeg', ['-nostdin', '-v', 'error', '-i', path, '-f', 'rawvideo', '-pix_fmt', 'rgb24',
                                 '-'], { maxBuffer: 1 << 20 });
}

// The canvas's pixels as RGB bytes.
async function canvasRgb(page) {
  const rgba = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    return Array.from(canvas.getContext('2d').getImageData(0, 0, 320, 200).data);
  });
  return Buffer.from(rgba.filter((_, i) => i % 4 !== 3));
}

// What the page shows of a run: the end box, its words, the text screen, the
// picture's dimming.
function endScreen(page) {
  return page.evaluate(() => {
    const visible = element => element.offsetParent !== null && !element.hidden;
    const end = document.getElementById('end');
    return {
      shown: visible(end),
      verdict: document.getElementById('verdict').textContent,
      text: visible(document.getElementById('text')) ? document.getElementById('text').textContent
                                                      : null,
      again: visible(document.getElementById('again')),
      filter: getComputedStyle(document.getElementById('screen')).filter,
    };
  });
}

describe('the page around a program', () => {
  test('the end is shown plainly, and "run again" runs the program again in the same page',
       async () => {
    const page = await open('plasma2x2.html');
    await page.waitForFunction(() => window.mode13.frames >= 5, null, patience);
    assert.deepEqual(await endScreen(page),
                     { shown: false, verdict: 'plasma2x2 ended with code null', text: null,
                       again: false, filter: 'none' });
    await page.keyboard.press('Escape');
    await ended(page);
    assert.deepEqual(await endScreen(page),
                     { shown: true, verdict: 'plasma2x2 ended with code 0', text: null, again: true,
                       filter: 'brightness(0.3)' });

    await page.evaluate(() => { window.samePage = true; });
    await page.click('#again');
    await page.waitForFunction(() => window.mode13.runs === 2 && window.mode13.frames >= 5, null,
                               patience);
    assert.equal((await endScreen(page)).shown, false);
    assert.equal((await endScreen(page)).filter, 'none');
    await page.keyboard.press('x');
    const second = await ended(page);
    assert.equal(second.exitCode, 0);
    assert.equal(second.runs, 2);
    assert.equal(await page.evaluate(() => window.samePage), true);
    assert.equal((await endScreen(page)).verdict, 'plasma2x2 ended with code 0');
    await page.close();
  });

  test('a scripted run runs again the same, and the text screen shows with the code', async () => {
    const scripted = await open('fire2x2.html?VGA_PACE=none&VGA_KEYS=30:x');
    await ended(scripted);
    const first = await canvasRgb(scripted);
    await scripted.click('#again');
    await scripted.waitForFunction(() => window.mode13.runs === 2, null, patience);
    const again = await ended(scripted);
    assert.deepEqual([again.exitCode, again.frames, again.stdout], [0, 30, '']);
    assert.notDeepEqual(await canvasRgb(scripted), first, 'the second run drew its own fire');
    await scripted.close();

    const broken = await open('fire4x4.html');
    await broken.waitForFunction(() => window.mode13.frames >= 1, null, patience);
    await broken.keyboard.press('Control+Pause');
    await ended(broken);
    const screen = await endScreen(broken);
    assert.equal(screen.verdict, 'fire4x4 ended with code 255');
    assert.equal(screen.text, '^C\n');
    await broken.close();
  });

  test('a click on the picture types Space, and the program ends with code 0', async () => {
    const page = await open('plasma2x1.html');
    await page.waitForFunction(() => window.mode13.frames >= 5, null, patience);
    await page.evaluate(() => {
      window.typed = [];
      window.addEventListener('keydown', event => window.typed.push(event.code));
    });
    await page.click('#screen');
    const run = await ended(page);
    assert.equal(run.exitCode, 0);
    assert.deepEqual(await page.evaluate(() => window.typed), ['Space']);
    await page.close();
  });

  test('fullscreen: the button and a double-click, which types no key', async () => {
    const page = await open('fire2x4.html');
    await page.waitForFunction(() => window.mode13.frames >= 5, null, patience);
    assert.equal(await page.isVisible('#fullscreen'), true);
    const fullscreen = () => page.evaluate(() => document.fullscreenElement?.id ?? null);

    await page.dblclick('#screen');
    await page.waitForFunction(() => document.fullscreenElement !== null, null, patience);
    assert.equal(await fullscreen(), 'stage');
    // Longer than a tap waits (a second of frames): the two clicks of the
    // double-click typed nothing.
    await framesOn(page, 70);
    assert.equal(await page.evaluate(() => window.mode13.exitCode), null);
    await page.dblclick('#screen');
    await page.waitForFunction(() => document.fullscreenElement === null, null, patience);

    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement !== null, null, patience);
    assert.equal(await fullscreen(), 'stage');
    await framesOn(page, 35);
    assert.equal(await page.evaluate(() => window.mode13.exitCode), null);
    await page.close();
  });

  test('Print Screen downloads the picture as an indexed PNG with the 6:5 aspect, keys unmoved',
       async () => {
    const scratch = mkdtempSync(join(tmpdir(), 'mode13-pages-'));
    try {
      const page = await open('fire2x2.html?VGA_PACE=none&VGA_KEYS=40:x');
      await ended(page);
      const [download] = await Promise.all([page.waitForEvent('download'),
                                            page.keyboard.press('PrintScreen')]);
      assert.match(download.suggestedFilename(), /^fire2x2-\d{8}-\d{6}-000040\.png$/);
      const path = join(scratch, 'shot.png');
      await download.saveAs(path);
      const check = execFileSync('pngcheck', ['-v', path], { encoding: 'utf8' });
      assert.match(check, /320 x 200 image, 8-bit palette, non-interlaced/);
      assert.match(check, /chunk pHYs at offset \w+, length 9: 6x5 pixels\/unit \(6:5\)/);
      assert.match(check, /No errors detected/);
      assert.deepEqual(decodedRgb(path), await canvasRgb(page));
      await page.close();

      // While a program runs the key goes to the page, not to the PC: a
      // listener like the PC display's never sees it.
      const running = await open('plasma2x2.html');
      await running.waitForFunction(() => window.mode13.frames >= 5, null, patience);
      await running.evaluate(() => {
        window.typed = [];
        window.addEventListener('keydown', event => window.typed.push(event.code));
      });
      const [shot] = await Promise.all([running.waitForEvent('download'),
                                        running.keyboard.press('PrintScreen')]);
      assert.match(shot.suggestedFilename(), /^plasma2x2-\d{8}-\d{6}-\d{6}\.png$/);
      const [button] = await Promise.all([running.waitForEvent('download'),
                                          running.click('#picture')]);
      assert.match(button.suggestedFilename(), /^plasma2x2-.*\.png$/);
      await framesOn(running, 35);
      assert.equal(await running.evaluate(() => window.mode13.exitCode), null);
      assert.deepEqual(await running.evaluate(() => window.typed), []);
      await running.close();
    } finally {
      rmSync(scratch, { recursive: true, force: true });
    }
  });
});

describe('keys and notices in a page', () => {
  // White pixels in the notice's place: on the notice layer, and on the picture.
  const whiteInNoticePlace = page => page.evaluate(() => {
    const count = canvas => {
      const data = canvas.getContext('2d').getImageData(0, 0, 160, 16).data;
      let white = 0;
      for (let i = 0; i < data.length; i += 4)
        if (data[i] === 255 && data[i + 1] === 255 && data[i + 2] === 255 && data[i + 3] === 255)
          ++white;
      return white;
    };
    const layer = document.querySelector('canvas.notice');
    return { layer: layer ? count(layer) : null, picture: count(document.getElementById('screen')) };
  });

  test('Ctrl+F5 saves the picture as Print Screen does, with a notice over it, never in it',
       async () => {
    const scratch = mkdtempSync(join(tmpdir(), 'mode13-pages-'));
    try {
      const page = await open('fire2x2.html');
      await page.waitForFunction(() => window.mode13.frames >= 5, null, patience);
      await page.evaluate(() => {
        window.typed = [];
        window.addEventListener('keydown', event => window.typed.push(event.code));
      });
      assert.deepEqual(await whiteInNoticePlace(page), { layer: 0, picture: 0 });
      const [shot] = await Promise.all([page.waitForEvent('download'),
                                        page.keyboard.press('Control+F5')]);
      assert.match(shot.suggestedFilename(), /^fire2x2-\d{8}-\d{6}-\d{6}\.png$/);
      const path = join(scratch, 'shot.png');
      await shot.saveAs(path);
      await page.waitForFunction(() => {
        const layer = document.querySelector('canvas.notice');
        const data = layer.getContext('2d').getImageData(0, 0, 160, 16).data;
        return data.some((v, i) => i % 4 === 0 && v === 255);
      }, null, patience);
      // Timed from when it was first seen, however long the checks below take.
      const shown = Date.now();
      const during = await whiteInNoticePlace(page);
      assert.ok(during.layer > 50, `only ${during.layer} white pixels in the notice`);
      assert.equal(during.picture, 0, 'the notice is on the picture itself');
      // The saved picture has no white where the notice is.
      const rgb = decodedRgb(path);
      let white = 0;
      for (let y = 0; y < 16; ++y)
        for (let x = 0; x < 160; ++x)
          if (rgb.subarray(3 * (y * 320 + x), 3 * (y * 320 + x) + 3).every(v => v === 255)) ++white;
      assert.equal(white, 0, 'the notice is in the screenshot');
      // About two seconds, then gone.
      await page.waitForFunction(() => {
        const layer = document.querySelector('canvas.notice');
        return !layer.getContext('2d').getImageData(0, 0, 160, 16).data.some(v => v !== 0);
      }, null, patience);
      const ms = Date.now() - shown;
      assert.ok(ms > 1_000, `the notice went after ${ms} ms`);
      assert.equal(await page.evaluate(() => window.mode13.exitCode), null);
      // Ctrl's own keydown passes (the PC sees Ctrl), F5 never does.
      assert.deepEqual(await page.evaluate(() => window.typed.filter(code => code === 'F5')), []);
      // Pause says so too.
      await page.keyboard.press('Pause');
      await page.waitForFunction(() => window.mode13.paused, null, patience);
      const paused = await whiteInNoticePlace(page);
      assert.ok(paused.layer > 30, `only ${paused.layer} white pixels in the Pause notice`);
      await page.close();
    } finally {
      rmSync(scratch, { recursive: true, force: true });
    }
  });
});

// A one-pixel GIF, standing in for a recorded preview.
const littleGif = Buffer.from('R0lGODlhAQABAIAAAP///wAAACwAAAAAAQABAAACAkQBADs=', 'base64');

describe('the index', () => {
  test('each program has a preview, a sentence and a link; the README is linked', async () => {
    const page = await browser.newPage();
    // The gallery as if fire2x2 alone had been recorded, whatever docs/gallery holds.
    await page.route('**/gallery/*.gif', route => route.fulfill({ status: 404, body: '' }));
    await page.route('**/gallery/fire2x2.gif',
                     route => route.fulfill({ contentType: 'image/gif', body: littleGif }));
    await page.goto(base);
    const programs = await page.$$eval('#programs li', items => items.map(item => ({
      program: item.dataset.program,
      link: item.querySelector('h2 a').getAttribute('href'),
      sentence: item.querySelector('p').textContent.trim(),
    })));
    // The registry's programs in its order, each with its description as a sentence.
    const expected = registry();
    assert.deepEqual(programs.map(p => p.program), expected.map(p => p.name));
    for (const [i, { program, link, sentence }] of programs.entries()) {
      assert.equal(link, `${program}.html`);
      const text = expected[i].description;
      assert.equal(sentence, `${text[0].toUpperCase()}${text.slice(1)}.`, program);
    }

    // A recorded GIF is shown as it is; without one the program runs as the preview.
    await page.waitForFunction(count => document.querySelectorAll('#programs iframe').length === count,
                               expected.length - 1, patience);
    const gif = page.locator('li[data-program="fire2x2"] img.preview');
    assert.equal(await gif.evaluate(image => image.complete && image.naturalWidth), 1);
    for (const { program } of programs.filter(p => p.program !== 'fire2x2')) {
      const live = page.locator(`li[data-program="${program}"] iframe.preview`);
      await live.scrollIntoViewIfNeeded();
      const frame = await (await live.elementHandle()).contentFrame();
      await frame.waitForFunction(() => window.mode13?.frames >= 3, null, patience);
      assert.equal(await frame.evaluate(() => window.mode13.exitCode), null, program);
      assert.equal(await frame.isVisible('#bar'), false, program);
    }

    const readme = await page.request.get(new URL(await page.getAttribute('#readme', 'href'),
                                                  base).href);
    assert.equal(readme.status(), 200);
    assert.match(readme.headers()['content-type'], /^text\/html/);
    // Rendered, not raw: headings carry the ids the pages' links name, and a
    // link to another page of the documentation lands on its HTML.
    await page.goto(new URL('README.html', base).href);
    assert.equal(await page.textContent('h1#mode13'), 'mode13');
    const recordings = await page.getAttribute('a[href^="docs/recordings"]', 'href');
    assert.match(recordings, /^docs\/recordings\.html(#|$)/);
    await page.goto(new URL(recordings, base).href);
    assert.equal(await page.textContent('h1'), 'Recordings');
    assert.equal(await page.locator('#gif').count(), 1);
    await page.close();
  });
});
