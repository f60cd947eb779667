'use strict';
// The web host in headless Chromium against the demo shop, as a visitor's phone browser meets it:
//   node web/tests/run.js PELMORA_BINARY SITE_FOLDER [NAME_FILTER]
// Each case prints "ok NAME" or "FAIL NAME: why"; the last line counts them.
const { spawn } = require('child_process');
const { Browser } = require('./browser.js');

const [pelmora, site, filter] = process.argv.slice(2);
if (!pelmora || !site) {
  console.error('usage: node run.js PELMORA_BINARY SITE_FOLDER [NAME_FILTER]');
  process.exit(2);
}

function startShop() {
  return new Promise((resolve, reject) => {
    const shop = spawn(pelmora, ['demo-shop', '--port', '0'], {
      env: { ...process.env, PELMORA_WEB_APP: site }, stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    shop.stdout.on('data', (d) => {
      out += d;
      const match = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(out);
      if (match) resolve({ shop, base: match[1] });
    });
    shop.on('exit', (code) => reject(new Error(`the demo shop ended (${code}) before it listened`)));
  });
}

function check(condition, why) {
  if (!condition) throw new Error(why);
}

// Along a row of the canvas, the columns that are neither wall (lit or in the artwork's shadow,
// a shade of the wall's colour) nor anything else of the room: the artwork's.
const ARTWORK_SPAN = `(() => {
  const canvas = document.getElementById('screen');
  const row = canvas.height / 2;
  const data = canvas.getContext('2d').getImageData(0, row, canvas.width, 1).data;
  const wall = [data[20], data[21], data[22]];
  const shade = (i) => {
    const p = [data[i], data[i + 1], data[i + 2]];
    const k = (p[0] * wall[0] + p[1] * wall[1] + p[2] * wall[2]) / (wall[0] ** 2 + wall[1] ** 2 + wall[2] ** 2);
    return p.every((v, c) => Math.abs(v - k * wall[c]) <= 4);
  };
  let first = -1, last = -1;
  for (let x = 0; x < canvas.width; ++x)
    if (!shade(x * 4)) { if (first < 0) first = x; last = x; }
  return { width: canvas.width, height: canvas.height, first, last };
})()`;

const printed = (text) => `PelmoraPage.page.lines.some((l) => l.includes(${JSON.stringify(text)}))`;

// Taps a point of the app's 1080 x 1920 screen, counted from its bottom left corner as the
// screens' layout is.
async function tapScreen(page, x, y) {
  const box = await page.evaluate(`(() => { const b = document.getElementById('screen').getBoundingClientRect();
    return { left: b.left, top: b.top, width: b.width, height: b.height }; })()`);
  await page.tap(box.left + x / 1080 * box.width, box.top + (1920 - y) / 1920 * box.height);
}
const tapCentre = (page) => tapScreen(page, 540, 960);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The page's IndexedDB entry under `key`, or null.
const storedEntry = (key) => `new Promise((resolve) => {
  const open = indexedDB.open('pelmora', 1);
  open.onsuccess = () => {
    const get = open.result.transaction('entries').objectStore('entries').get(${JSON.stringify(key)});
    get.onsuccess = () => { open.result.close(); resolve(get.result === undefined ? null : get.result); };
  };
  open.onerror = () => resolve(null);
})`;

const cases = {
  async 'a visit to the demo shop places the artwork at its true width in pixels'({ browser, base }) {
    const page = await browser.newPage();
    await page.goto(`${base}/app/?id=1201&height=100&width=70`);
    await page.waitFor(printed('DynamicContent loaded.'), 'the artwork to load');
    await tapCentre(page);
    await page.waitFor(printed('AR placement'), 'the artwork to be placed');
    const span = await page.waitFor(`(() => { const s = ${ARTWORK_SPAN}; return s.first >= 0 ? s : null; })()`,
      'the artwork on the canvas');
    // 0.7 m at 2.5 m on a 1080 x 1920 screen with 60 degrees vertically: 465.6 px, centred.
    check(span.width === 1080 && span.height === 1920, `the canvas is ${span.width} x ${span.height}`);
    const width = span.last - span.first + 1;
    check(Math.abs(width - 466) <= 3, `the artwork is ${width} px wide, not 466`);
    check(Math.abs((span.first + span.last) / 2 - 539.5) <= 2, `the artwork is centred at ${(span.first + span.last) / 2}`);
  },

  async 'a favourite kept in the page is there after a reload'({ browser, base }) {
    const page = await browser.newPage();
    const link = `${base}/app/?id=1201&height=100&width=70`;
    await page.goto(link);
    await page.waitFor(printed('Loaded 0 favourites.'), 'the artwork to load with no favourite');
    // The AR view's heart (860, 40, 180 x 180), then Yes in its question (150, 800, 360 x 120).
    await tapScreen(page, 950, 130);
    await sleep(500);
    await tapScreen(page, 330, 860);
    await page.waitFor(printed('Adding Favourite key 1201,1211-0.7x1x0'), 'the favourite to be added');
    const stored = await page.waitFor(storedEntry('favourites'), 'the favourites in IndexedDB');
    check(JSON.parse(stored).some((f) => f.id === '1201'), `IndexedDB holds ${stored}`);
    await page.reload();
    await page.waitFor(printed('Loaded 1 favourites.'), 'the favourite to be read back after the reload');
  },

  async 'a page given a shop secret refuses it and asks the shop nothing'({ browser, base }) {
    const page = await browser.newPage();
    await page.goto(`${base}/app/?id=1201&consumer_key=ck_1&consumer_secret=cs_2`);
    const text = await page.waitFor(`(() => { const p = document.getElementById('refused');
      return p.style.display === 'block' && p.textContent; })()`, 'the refusal');
    check(/secret is never put into a page/.test(text), `the page says: ${text}`);
    check(!text.includes('cs_2') && !text.includes('ck_1'), 'the refusal shows the secret');
    const asked = await page.evaluate(printed('HTTP Request'));
    check(!asked, 'the app asked the shop all the same');
  },
};

(async () => {
  const { shop, base } = await startShop();
  const browser = await Browser.launch();
  let passed = 0, failed = 0;
  for (const [name, run] of Object.entries(cases)) {
    if (filter && !name.includes(filter)) continue;
    try {
      await run({ browser, base });
      console.log(`ok ${name}`);
      ++passed;
    } catch (e) {
      console.log(`FAIL ${name}: ${e.message}`);
      ++failed;
    }
  }
  await browser.close();
  shop.kill('SIGTERM');
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
})().catch((e) => {
  console.log(`FAIL: ${e.stack}`);
  process.exit(1);
});
