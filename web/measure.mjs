// Times the browser pages in headless Chromium: how long from loading the
// page to its first frame, and the frame rate over five seconds after that.
// node measure.mjs [PAGES] (default ../build-web/bin).
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { programs as registry } from './registry.mjs';
import { serve } from './serve.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const pages = process.argv[2] ?? join(here, '..', 'build-web', 'bin');
const programs = registry().map(program => program.name);
const seconds = 5;

const server = await serve(pages, 0);
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium' });
console.log('program    first frame   frames/s');
for (const program of programs) {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/${program}.html`);
  const { first, rate } = await page.evaluate(async seconds => {
    const run = window.mode13;
    while (run.frames === 0) await new Promise(done => setTimeout(done, 1));
    const start = performance.now(), startFrames = run.frames;
    await new Promise(done => setTimeout(done, seconds * 1000));
    return { first: run.firstFrameMs,
             rate: (run.frames - startFrames) * 1000 / (performance.now() - start) };
  }, seconds);
  console.log(`${program.padEnd(10)} ${first.toFixed(0).padStart(8)} ms   ${rate.toFixed(2).padStart(8)}`);
  await page.close();
}
await browser.close();
server.close();
