// Loads pages in headless Chromium and says what they did, for the tests of
// a project's page and share folder:
//   node load_page.mjs FOLDER URL...
// One JSON line a URL: every request that failed or got an error status,
// script errors, and for a program's page (once it has ended) its run; the
// canvas's pixels then go to FOLDER/N.rgb (N: the URL's place, from 0) as
// RGB bytes.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

const browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium' });
try {
  const [folder, ...addresses] = process.argv.slice(2);
  for (const [n, address] of addresses.entries()) {
    const page = await browser.newPage();
    const failed = [], errors = [];
    page.on('requestfailed', request => failed.push(`${request.url()}: ${request.failure()?.errorText}`));
    page.on('response', response => {
      if (response.status() >= 400) failed.push(`${response.url()}: ${response.status()}`);
    });
    page.on('pageerror', error => errors.push(error.message));
    await page.goto(address, { waitUntil: 'load' });
    const report = { address, failed, errors };
    if (await page.evaluate(() => document.getElementById('screen') !== null)) {
      await page.waitForFunction(() => window.mode13?.exitCode !== null || window.mode13?.error !== null,
                                 null, { timeout: 60_000 });
      const run = await page.evaluate(() => window.mode13);
      report.exitCode = run.exitCode;
      report.error = run.error;
      report.frames = run.frames;
      const rgba = await page.evaluate(() => {
        const canvas = document.getElementById('screen');
        return Array.from(canvas.getContext('2d').getImageData(0, 0, 320, 200).data);
      });
      writeFileSync(join(folder, `${n}.rgb`), Buffer.from(rgba.filter((_, i) => i % 4 !== 3)));
    } else {
      // Every picture and video the page names has loaded by now.
      await page.waitForLoadState('networkidle');
    }
    console.log(JSON.stringify(report));
    await page.close();
  }
} finally {
  await browser.close();
}
