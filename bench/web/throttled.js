'use strict';
// From opening a content link in the web host to the first picture on the wall, on a line that
// DevTools throttles to 9 Mbit/s with a 170 ms round trip: for the demo artwork and for a
// 24-megapixel JPEG. Prints "NAME VALUE UNIT" lines (medians of RUNS, with the fastest and the
// slowest run after them):
//   node bench/web/throttled.js PELMORA_BINARY SITE_FOLDER [RUNS]
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { Browser, printed, startDemoShop } = require('../../web/tests/browser.js');

const [pelmora, site, runsText] = process.argv.slice(2);
const runs = Number(runsText || 3);
const assets = path.join(__dirname, '..', '..', 'assets', 'demo-shop');

// The demo catalogue with its first artwork's picture replaced by a 24 MP photo-like JPEG.
function largeCatalogue(folder) {
  const images = path.join(folder, 'images');
  fs.mkdirSync(images);
  for (const name of fs.readdirSync(path.join(assets, 'images')))
    fs.copyFileSync(path.join(assets, 'images', name), path.join(images, name));
  execFileSync('convert', ['-size', '6000x4000', 'gradient:#3060c0-#f0d040', '-attenuate', '0.4', '+noise', 'Gaussian',
    '-quality', '88', path.join(images, 'large.jpg')]);
  const catalogue = JSON.parse(fs.readFileSync(path.join(assets, 'catalogue.json'), 'utf8'));
  catalogue.artworks[0].picture = 'large.jpg';
  for (const size of catalogue.artworks[0].sizes) delete size.picture;
  const file = path.join(folder, 'catalogue.json');
  fs.writeFileSync(file, JSON.stringify(catalogue));
  return { file, bytes: fs.statSync(path.join(images, 'large.jpg')).size };
}

async function visit(browser, base) {
  const page = await browser.newPage();
  await page.send('Network.enable');
  await page.send('Network.setCacheDisabled', { cacheDisabled: true });
  await page.send('Network.emulateNetworkConditions', {
    offline: false, latency: 170, downloadThroughput: 9e6 / 8, uploadThroughput: 9e6 / 8 });
  await page.goto(`${base}/app/?id=1201&height=100&width=70`);
  await page.waitFor(printed('DynamicContent loaded.'), 'the artwork to load', 120);
  await page.tapScreen(540, 960);
  await page.waitFor(printed('AR placement'), 'the placement');
  const placedAt = await page.evaluate(`PelmoraPage.page.times[PelmoraPage.page.lines.findIndex((l) => l.includes('AR placement'))]`);
  const shown = await page.waitFor(`PelmoraPage.page.frameAt > ${placedAt} && PelmoraPage.page.frameAt`, 'the frame');
  const loaded = await page.evaluate(`PelmoraPage.page.times[PelmoraPage.page.lines.findIndex((l) => l.includes('DynamicContent loaded.'))]`);
  await page.send('Page.close').catch(() => {});
  // The tap comes from outside; what it costs is not the line's.
  return { loaded, shown: loaded + (shown - placedAt) };
}

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

(async () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'pelmora-web-bench-'));
  try {
    const large = largeCatalogue(folder);
    for (const [name, args] of [['demo', []], ['jpeg_24MP', ['--catalogue', large.file]]]) {
      const { shop, base } = await startDemoShop(pelmora, site, args);
      const browser = await Browser.launch();
      const results = [];
      for (let i = 0; i < runs; ++i) results.push(await visit(browser, base));
      await browser.close();
      shop.kill('SIGTERM');
      for (const [what, key] of [['loaded', 'loaded'], ['on_wall', 'shown']]) {
        const times = results.map((r) => r[key]);
        console.log(`web_throttled_${name}_${what} ${median(times).toFixed(0)} ms ` +
          `(${Math.min(...times).toFixed(0)}-${Math.max(...times).toFixed(0)} of ${runs})`);
      }
    }
    console.log(`web_jpeg_24MP_file ${(large.bytes / 1e6).toFixed(1)} MB`);
    const wasm = fs.readFileSync(path.join(site, 'pelmora.wasm'));
    console.log(`web_wasm ${(wasm.length / 1024).toFixed(0)} KB`);
    console.log(`web_wasm_gzipped ${(require('zlib').gzipSync(wasm, { level: 9 }).length / 1024).toFixed(0)} KB`);
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
})().catch((e) => { console.error(e); process.exit(1); });
