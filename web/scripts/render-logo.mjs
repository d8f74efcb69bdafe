// Rasterises public/zorvek-logo.svg into the 253×253 RGBA header logo with the system Chromium.
// Run by hand after changing the artwork: node scripts/render-logo.mjs
import { readFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const root = fileURLToPath(new URL('..', import.meta.url));
const svg = await readFile(`${root}public/zorvek-logo.svg`, 'utf8');
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu'],
});
try {
  const page = await browser.newPage({ viewport: { width: 253, height: 253 }, deviceScaleFactor: 1 });
  await page.setContent(
    `<html><body style="margin:0;background:transparent">${svg}</body></html>`,
  );
  await page.locator('svg').screenshot({
    path: `${root}src/assets/zorvek-app-logo-square.png`,
    omitBackground: true,
  });
} finally {
  await browser.close();
}
