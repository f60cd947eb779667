'use strict';
// The web host in headless Chromium against the demo shop, as a visitor's phone browser meets it:
//   node web/tests/run.js PELMORA_BINARY SITE_FOLDER [NAME_FILTER]
// Each case prints "ok NAME" or "FAIL NAME: why"; the last line counts them.
const { execFileSync } = require('child_process');
const crypto = require('crypto');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { Browser, printed, startDemoShop } = require('./browser.js');

const [pelmora, site, filter] = process.argv.slice(2);
if (!pelmora || !site) {
  console.error('usage: node run.js PELMORA_BINARY SITE_FOLDER [NAME_FILTER]');
  process.exit(2);
}

function check(condition, why) {
  if (!condition) throw new Error(why);
}

// Along a row of RGBA pixels, the first and last columns that are neither wall (lit or in the
// artwork's shadow, a shade of the wall's colour at the row's start) nor anything else of the
// room: the artwork's.
function artworkSpan(row) {
  // Over a camera the page draws nothing but the artwork.
  if (row[23] === 0) {
    let first = -1, last = -1;
    for (let x = 0; x < row.length / 4; ++x)
      if (row[x * 4 + 3] > 0) { if (first < 0) first = x; last = x; }
    return { first, last };
  }
  const wall = [row[20], row[21], row[22]];
  const shade = (i) => {
    const p = [row[i], row[i + 1], row[i + 2]];
    const k = (p[0] * wall[0] + p[1] * wall[1] + p[2] * wall[2]) / (wall[0] ** 2 + wall[1] ** 2 + wall[2] ** 2);
    return p.every((v, c) => Math.abs(v - k * wall[c]) <= 4);
  };
  let first = -1, last = -1;
  for (let x = 0; x < row.length / 4; ++x)
    if (!shade(x * 4)) { if (first < 0) first = x; last = x; }
  return { first, last };
}

// The simulated room's camera stands 4.5 m from its wall.
const ROOM_WALL = 4.5;

// 0.7 m at `distance` on a 1080 x 1920 screen with 60 degrees vertically (258.7 px at 4.5 m),
// centred.
function checkTrueWidth(span, where, distance = ROOM_WALL) {
  const expected = 0.7 / distance * 960 / Math.tan(Math.PI / 6);
  const width = span.last - span.first + 1;
  check(Math.abs(width - expected) <= 3, `the artwork is ${width} px wide ${where}, not ${expected.toFixed(0)}`);
  check(Math.abs((span.first + span.last) / 2 - 539.5) <= 2, `the artwork is centred at ${(span.first + span.last) / 2} ${where}`);
}

const CANVAS_ROW = (y) => `(() => { const c = document.getElementById('screen');
  return { width: c.width, height: c.height, row: Array.from(c.getContext('2d').getImageData(0, ${y}, c.width, 1).data) }; })()`;

// An 8-bit RGB or RGBA PNG without interlacing, as browsers write them: width, height, pixels.
function decodePng(png) {
  const width = png.readUInt32BE(16), height = png.readUInt32BE(20);
  const channels = { 2: 3, 6: 4 }[png[25]];
  check(png[24] === 8 && channels && png[28] === 0, 'the PNG is not 8-bit RGB(A) without interlacing');
  const parts = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at);
    if (png.toString('latin1', at + 4, at + 8) === 'IDAT') parts.push(png.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(parts));
  const stride = width * channels;
  const out = Buffer.alloc(width * height * 4);
  let previous = Buffer.alloc(stride), row = Buffer.alloc(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? row[i - channels] : 0, b = previous[i], c = i >= channels ? previous[i - channels] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predictor = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      row[i] = (line[i] + predictor) & 255;
    }
    for (let x = 0; x < width; ++x) {
      row.copy(out, (y * width + x) * 4, x * channels, x * channels + 3);
      out[(y * width + x) * 4 + 3] = channels === 4 ? row[x * channels + 3] : 255;
    }
    [previous, row] = [row, previous];
  }
  return { width, height, pixels: out, row: (y) => out.subarray(y * width * 4, (y + 1) * width * 4) };
}


// An 8-bit RGBA PNG of `width` x `height` pixels, `colour(x, y)` each.
function encodePng(width, height, colour) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    for (let k = 0; k < 8; ++k) n = n & 1 ? 0xedb88320 ^ (n >>> 1) : n >>> 1;
    return n >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 255] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    out.write(type, 4, 'latin1');
    data.copy(out, 8);
    out.writeUInt32BE(crc(out.subarray(4, 8 + data.length)), 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 6, 0, 0, 0], 8);
  const raw = Buffer.alloc(height * (width * 4 + 1));
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) raw.set(colour(x, y), y * (width * 4 + 1) + 1 + x * 4);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

// The scene tests' picture server (tests/support/TestHost.h, PreviewServer): /previews/N.png is an
// N x 30 picture of four quadrants, /previews/slow-N.png the same once the gate is open (at most
// 10 s); /gate/arrived says how many slow ones came, /gate/open opens the gate, /gate/reset
// answers those held and closes a fresh one. On an origin of its own that lets the page read it.
function startPreviewServer() {
  const quadrants = [[[220, 30, 30, 255], [30, 200, 40, 255]], [[20, 40, 210, 255], [240, 240, 240, 255]]];
  let gate = { arrived: 0, open: false, held: [] };
  const release = () => { for (const answer of gate.held.splice(0)) answer(); };
  const server = http.createServer((request, response) => {
    const headers = { 'Access-Control-Allow-Origin': '*', 'Cache-Control': 'no-store' };
    if (request.method === 'OPTIONS') {
      response.writeHead(204, { ...headers, 'Access-Control-Allow-Headers': '*' });
      response.end();
      return;
    }
    const where = new URL(request.url, 'http://x').pathname;
    const control = /^\/gate\/(arrived|open|reset)$/.exec(where);
    if (control) {
      if (control[1] === 'open') { gate.open = true; release(); }
      if (control[1] === 'reset') { release(); gate = { arrived: 0, open: false, held: [] }; }
      response.writeHead(200, { ...headers, 'Content-Type': 'text/plain' });
      response.end(String(gate.arrived));
      return;
    }
    const picture = /^\/previews\/(slow-)?(\d+)\.png$/.exec(where);
    if (!picture) {
      response.writeHead(404, headers);
      response.end();
      return;
    }
    const width = Number(picture[2]), height = 30;
    const answer = () => {
      if (response.writableEnded) return;
      response.writeHead(200, { ...headers, 'Content-Type': 'image/png' });
      response.end(encodePng(width, height, (x, y) => quadrants[y < height / 2 ? 0 : 1][x < width / 2 ? 0 : 1]));
    };
    if (!picture[1] || gate.open) return answer();
    ++gate.arrived;
    gate.held.push(answer);
    setTimeout(answer, 10000);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

const tapScreen = (page, x, y) => page.tapScreen(x, y);
// Taps the middle of the widget that shows `label`, wherever the screen's layout puts it.
async function tapLabel(page, label) {
  const box = await page.waitFor(`(PelmoraPage.page.widgets || []).filter((w) => w.k === 'text' &&
    w.text === ${JSON.stringify(label)}).map((w) => w.box)[0]`, `the widget "${label}"`);
  await tapScreen(page, box[0] + box[2] / 2, 1920 - (box[1] + box[3] / 2));
}
const tapCentre = (page) => page.tapScreen(540, 960);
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

// A downloaded file once the browser has written it whole (it renames it into place).
async function waitForFile(file, seconds = 20) {
  const end = Date.now() + seconds * 1000;
  while (!fs.existsSync(file)) {
    if (Date.now() > end) throw new Error(`no file ${file}`);
    await sleep(50);
  }
  return fs.readFileSync(file);
}

// The frame that shows the artwork may come a moment after its placement.
async function checkCanvasWidth(page, distance) {
  let canvas, span;
  for (let tries = 0; tries < 100; ++tries, await sleep(50)) {
    canvas = await page.evaluate(CANVAS_ROW(960));
    span = artworkSpan(canvas.row);
    if (span.first >= 0) break;
  }
  check(canvas.width === 1080 && canvas.height === 1920, `the canvas is ${canvas.width} x ${canvas.height}`);
  checkTrueWidth(span, 'on the canvas', distance);
}

// A case that cannot run here: it says why in one line and counts as skipped.
class Skipped extends Error {}

// Real pictures written elsewhere, kept outside the repository in shared/testdata/real beside
// it (or above a worktree of it), or where PELMORA_REAL_TESTDATA points; null when absent.
function realDataFolder() {
  if (process.env.PELMORA_REAL_TESTDATA) return process.env.PELMORA_REAL_TESTDATA;
  for (let at = path.resolve(__dirname, '..', '..', '..'); ; at = path.dirname(at)) {
    const candidate = path.join(at, 'shared', 'testdata', 'real');
    if (fs.existsSync(candidate)) return candidate;
    if (path.dirname(at) === at) return null;
  }
}

// A page in a browser whose camera shows `picture` (a file convert reads), in the camera's
// 640 x 480 as a motion JPEG the fake device plays.
async function withCamera(picture, run) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'pelmora-camera-'));
  const video = path.join(folder, 'camera.mjpeg');
  try {
    execFileSync('convert', [...picture(folder), '-background', '#808080', '-gravity', 'center',
      '-extent', '640x480', 'jpeg:' + video]);
    const camera = await Browser.launch(['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream',
      `--use-file-for-fake-video-capture=${video}`]);
    try {
      await run(await camera.newPage());
    } finally {
      await camera.close();
    }
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}
// The code of `text` as `pelmora qr` makes it, on a white card filling most of the picture.
const generatedCode = (text) => (folder) => {
  const png = path.join(folder, 'code.png');
  execFileSync(pelmora, ['qr', text, '--out', png]);
  return [png, '-resize', '360x360', '-background', 'white', '-gravity', 'center', '-extent', '420x420'];
};
// A photo as it was taken, its pixels one for one.
const cameraPicture = (file) => () => [file];

// Hides a BarcodeDetector that the browser may have, so that the page falls back to zxing-cpp.
const WITHOUT_BARCODE_DETECTOR = 'delete window.BarcodeDetector;';
// The addresses the page fetched whose name holds `part`.
const resourcesNamed = (page, part) => page.evaluate(`performance.getEntriesByType('resource').map((e) => e.name)
  .filter((n) => n.includes(${JSON.stringify(part)}))`);

// Keeps every camera stream the page opens in window.cameraStreams.
const COUNT_STREAMS = `window.cameraStreams = [];
  if (navigator.mediaDevices) {
    const open = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
    navigator.mediaDevices.getUserMedia = async (constraints) => {
      const stream = await open(constraints);
      window.cameraStreams.push(stream);
      return stream;
    };
  }`;
const CANVAS_PIXEL = (x, y) => `Array.from(document.getElementById('screen').getContext('2d').getImageData(${x}, ${y}, 1, 1).data.subarray(0, 3))`;

const fakeXr = fs.readFileSync(path.join(__dirname, 'fake-xr.js'), 'utf8');
const fakeBarcode = fs.readFileSync(path.join(__dirname, 'fake-barcode.js'), 'utf8');

const cases = {
  async 'a visit to the demo shop places the artwork at its true width in pixels'({ browser, base }) {
    const page = await browser.newPage();
    await page.goto(`${base}/app/?id=1201&height=100&width=70`);
    await page.waitFor(printed('DynamicContent loaded.'), 'the artwork to load');
    await tapCentre(page);
    await page.waitFor(printed('AR placement'), 'the artwork to be placed');
    await checkCanvasWidth(page, ROOM_WALL);
    // The product, its variation and its picture came from the page's early requests, each
    // asked once.
    const used = await page.evaluate('PelmoraPage.page.prefetchUsed');
    check(used.some((u) => u.endsWith('/wc/store/v1/products/1201')) && used.some((u) => u.endsWith('/images/zomer-aan-de-dijk.jpg')) &&
      used.length >= 3, `the app was handed ${JSON.stringify(used)} early`);
    const asked = await page.evaluate(`performance.getEntriesByType('resource').map((e) => e.name)
      .filter((n) => n.includes('/wp-json/') || n.includes('/images/'))`);
    check(new Set(asked).size === asked.length, `the shop was asked ${JSON.stringify(asked)}`);
  },

  async 'a product whose sizes show different pictures has none of them asked before the app chooses'({ browser, base }) {
    // 1204's largest size is framed, with a picture of its own.
    for (const [size, picture] of [['height=100&width=100', 'de-rode-draad-ingelijst.jpg'], ['height=50&width=50', 'de-rode-draad.jpg']]) {
      const page = await browser.newPage();
      await page.goto(`${base}/app/?id=1204&${size}`);
      await page.waitFor(printed('DynamicContent loaded.'), 'the artwork to load');
      const pictures = await page.evaluate(`performance.getEntriesByType('resource').map((e) => e.name)
        .filter((n) => n.includes('/images/'))`);
      check(pictures.length === 1 && pictures[0].endsWith('/images/' + picture), `for ${size} the page asked for ${JSON.stringify(pictures)}`);
      const used = await page.evaluate('PelmoraPage.page.prefetchUsed');
      check(used.some((u) => u.endsWith('/wc/store/v1/products/1204')), `the app was handed ${JSON.stringify(used)} early`);
      await page.send('Page.close').catch(() => {});
    }
  },

  async 'in a WebXR session the artwork hangs where the hit test found the wall, at its true width'({ browser, base }) {
    const page = await browser.newPage();
    // A wall nearer than the simulated room's, so that only the session's hit can put it there.
    await page.send('Page.addScriptToEvaluateOnNewDocument',
      { source: `window.fakeXrSettings = { wallDistance: 2 };\n${fakeXr}` });
    await page.goto(`${base}/app/?id=1201&height=100&width=70`);
    await page.waitFor(printed('DynamicContent loaded.'), 'the artwork to load');
    const button = await page.waitFor(`(() => { const b = document.getElementById('ar');
      if (b.style.display !== 'block') return null; const r = b.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; })()`, 'the AR button');
    await page.tap(button.x, button.y);
    const init = await page.waitFor('window.fakeXr.asked.sessions[0]', 'the XR session');
    check(init.requiredFeatures.includes('hit-test'), `the session asked for ${JSON.stringify(init)}`);
    await tapCentre(page);
    await page.waitFor(printed('AR placement'), 'the artwork to be placed');
    check(await page.evaluate('window.fakeXr.asked.hitTestSources') === 1, 'the placement asked no hit test');
    await checkCanvasWidth(page, 2);
    // Over the camera's picture, not the simulated room's.
    const { row } = await page.evaluate(CANVAS_ROW(960));
    check(row[3] === 0 && row[1079 * 4 + 3] === 0, 'the page draws a room over the camera');
  },

  async "without AR the visitor's photo of their wall hangs at the width they give"({ browser, base }) {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'pelmora-wall-'));
    try {
      const photo = path.join(folder, 'wall.png');
      execFileSync('convert', ['-size', '800x600', 'xc:#d02020', photo]);
      const page = await browser.newPage();
      page.answerPrompts('1');
      await page.goto(`${base}/app/?id=1201&height=100&width=70`);
      await page.waitFor(printed('DynamicContent loaded.'), 'the artwork to load');
      await page.waitFor(`document.getElementById('wall').style.display === 'block'`, 'the wall button');
      await page.chooseFile('#wall-photo', photo);
      await page.waitFor('PelmoraPage.page.wallPhotos === 1', 'the photo on the wall');
      // 1 m at the room's 4.5 m: 369.5 px, the photo's red.
      let red = 0;
      for (let tries = 0; tries < 100 && red === 0; ++tries, await sleep(50)) {
        const { row } = await page.evaluate(CANVAS_ROW(960));
        red = 0;
        for (let x = 0; x < row.length; x += 4) if (row[x] > 150 && row[x + 1] < 80 && row[x + 2] < 80) ++red;
      }
      check(Math.abs(red - 369.5) <= 4, `the photo is ${red} px wide, not 370`);
    } finally {
      fs.rmSync(folder, { recursive: true, force: true });
    }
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

  async 'the photo button downloads the room without the overlays as a PNG and says so'({ browser, base }) {
    const page = await browser.newPage();
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'pelmora-download-'));
    try {
      await browser.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: folder, eventsEnabled: true });
      await page.goto(`${base}/app/?id=1201&height=100&width=70`);
      await page.waitFor(printed('DynamicContent loaded.'), 'the artwork to load');
      await tapCentre(page);
      await page.waitFor(printed('AR placement'), 'the artwork to be placed');
      // The shutter (440, 40, 200 x 200).
      await tapScreen(page, 540, 140);
      const name = await page.waitFor('PelmoraPage.page.saved[0]', 'the picture to be offered');
      check(/^Pelmora-\d{8}T\d{6}Z\.png$/.test(name), `the picture is named ${name}`);
      await page.waitFor('PelmoraPage.page.notices.includes("Screenshot saved in own Gallery.")', 'the notice');
      const file = path.join(folder, name);
      const png = await waitForFile(file);
      check(png.subarray(1, 4).toString() === 'PNG', 'the download is no PNG');
      const picture = decodePng(png);
      check(picture.width === 1080 && picture.height === 1920, `the picture is ${picture.width} x ${picture.height}`);
      checkTrueWidth(artworkSpan(picture.row(960)), 'in the picture');
      // Where the page shows its dark top bar, the picture shows the room.
      const bar = picture.row(70);
      check(bar[540 * 4] > 150, `the picture shows the bar (${bar.subarray(2160, 2163).join(', ')})`);
    } finally {
      fs.rmSync(folder, { recursive: true, force: true });
    }
  },

  async 'a QR code shown to the camera opens its artwork, read by zxing-cpp fetched from the site on the first scan'({ base }) {
    const link = 'https://ar.demo.example/?id=1202';
    await withCamera(generatedCode(link), async (page) => {
      await page.send('Page.addScriptToEvaluateOnNewDocument', { source: WITHOUT_BARCODE_DETECTOR });
      await page.goto(`${base}/app/`);
      await page.waitFor(printed('Loading scene: Start'), 'the start scene');
      check((await resourcesNamed(page, 'zxing')).length === 0, 'the page fetched the QR reader before the scan');
      await tapLabel(page, 'Scan a code');
      await page.waitFor(printed('Loading scene: QR'), 'the QR screen');
      await page.waitFor('PelmoraPage.page.cameraOpened', 'the camera');
      check(await page.evaluate('PelmoraPage.page.qrReader') === 'zxing-cpp', 'the page reads codes without zxing-cpp');
      await page.waitFor(printed('Loading dynamic content (id 1202'), 'the artwork of the code');
      await page.waitFor(printed('DynamicContent loaded.'), 'the artwork to load');
      const fetched = await resourcesNamed(page, 'zxing');
      check(fetched.includes(`${base}/app/zxing_reader.wasm`) && fetched.includes(`${base}/app/zxing-reader.js`),
        `the reader came from ${JSON.stringify(fetched)}`);
      const elsewhere = await page.evaluate(`performance.getEntriesByType('resource').map((e) => e.name)
        .filter((n) => !n.startsWith(${JSON.stringify(base + '/')}))`);
      check(elsewhere.length === 0, `the page fetched ${JSON.stringify(elsewhere)} from elsewhere`);
    });
  },

  async 'photographed QR codes shown to the camera are read whole by zxing-cpp'({ base }) {
    const folder = realDataFolder();
    if (!folder || !fs.existsSync(path.join(folder, 'qr'))) throw new Skipped('no real QR photos (shared/testdata/real/qr)');
    // A camera's photo with the code small in it, a newspaper's turned a quarter with print
    // around it, and a phone's screen with the colours inverted.
    const photos = ['zxing_qrcode-1_1.png', 'zxing_qrcode-1_13.png', 'zxingcpp_qrcode-2_qr-inv-1.png'];
    for (const photo of photos) {
      const file = path.join(folder, 'qr', photo);
      const text = fs.readFileSync(file.replace(/\.png$/, '.txt'), 'utf8');
      await withCamera(cameraPicture(file), async (page) => {
        await page.send('Page.addScriptToEvaluateOnNewDocument', { source: WITHOUT_BARCODE_DETECTOR });
        await page.goto(`${base}/app/`);
        await page.waitFor(printed('Loading scene: Start'), 'the start scene');
        await tapLabel(page, 'Scan a code');
        await page.waitFor(printed(`QR Scanned: ${text}`), `${photo} to be read as ${text}`);
      });
    }
  },

  async 'a QR reader that cannot be fetched is told to the visitor in their language, and the next scan fetches it'({ base }) {
    await withCamera(generatedCode('https://ar.demo.example/?id=1202'), async (page) => {
      await page.send('Page.addScriptToEvaluateOnNewDocument', { source: WITHOUT_BARCODE_DETECTOR });
      // The line drops as the reader's WebAssembly comes.
      page.browser.listeners.push((m) => {
        if (m.sessionId === page.sessionId && m.method === 'Fetch.requestPaused')
          page.send('Fetch.failRequest', { requestId: m.params.requestId, errorReason: 'ConnectionFailed' });
      });
      await page.send('Fetch.enable', { patterns: [{ urlPattern: '*zxing_reader.wasm' }] });
      await page.goto(`${base}/app/?language=NL`);
      await page.waitFor(printed('Loading scene: Start'), 'the start scene');
      await tapLabel(page, 'Scan een code');
      await page.waitFor('PelmoraPage.page.notices.includes("De QR-lezer kon niet worden geladen. Scan opnieuw om het nog eens te proberen.")', 'the notice');
      check(!(await page.evaluate('PelmoraPage.page.cameraOpened')), 'the camera stayed open without a reader');
      // The line is back: the visitor goes back and scans again.
      await page.send('Fetch.disable');
      await page.evaluate(`window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))`);
      await page.waitFor(`PelmoraPage.page.lines.filter((l) => l.includes('Loading scene: Start')).length === 2`, 'the start scene again');
      // A visitor's tap comes a moment after the screen: one in its first frame may find its
      // buttons not yet live.
      await sleep(300);
      await tapLabel(page, 'Scan een code');
      await page.waitFor(printed('Loading dynamic content (id 1202'), 'the artwork of the code');
    });
  },

  async "where the browser has a BarcodeDetector it reads the codes and zxing-cpp is never fetched"({ base }) {
    const link = 'https://ar.demo.example/?id=1202';
    await withCamera(generatedCode(link), async (page) => {
      await page.send('Page.addScriptToEvaluateOnNewDocument',
        { source: `window.fakeBarcodeText = ${JSON.stringify(link)};\n${fakeBarcode}` });
      await page.goto(`${base}/app/`);
      await page.waitFor(printed('Loading scene: Start'), 'the start scene');
      await tapLabel(page, 'Scan a code');
      await page.waitFor(printed('Loading dynamic content (id 1202'), 'the artwork of the code');
      check(await page.evaluate('PelmoraPage.page.qrReader') === 'BarcodeDetector', 'the page passed over BarcodeDetector');
      check(await page.evaluate('window.fakeBarcode.codes') >= 1, 'no frame showed the code');
      const fetched = await resourcesNamed(page, 'zxing');
      check(fetched.length === 0, `the page fetched ${JSON.stringify(fetched)} all the same`);
    });
  },

  async "the QR screen shows the camera's picture, upright and at the screen's width, from the one stream the QR reading shares, says so when the camera is taken away, and stops it when the visitor leaves"({ base }) {
    // Four quarters of colour, so that a picture turned or mirrored shows.
    const quarters = () => ['-size', '320x240', 'xc:#ff4040', 'xc:#40ff40', '+append',
      '(', '-size', '320x240', 'xc:#4040ff', 'xc:#ffff40', '+append', ')', '-append'];
    await withCamera(quarters, async (page) => {
      await page.send('Page.addScriptToEvaluateOnNewDocument', { source: `window.fakeBarcodeText = 'none';\n${fakeBarcode}\n${COUNT_STREAMS}` });
      await page.goto(`${base}/app/`);
      await page.waitFor(printed('Loading scene: Start'), 'the start scene');
      await tapLabel(page, 'Scan a code');
      await page.waitFor(printed('Loading scene: QR'), 'the QR screen');
      await page.waitFor('window.fakeBarcode.frames > 0', 'the QR reading to look at the camera');
      // The 640 x 480 picture fills the 1080 px width: 810 px high, from row 555 down.
      const expected = [[270, 757, [255, 64, 64]], [810, 757, [64, 255, 64]], [270, 1162, [64, 64, 255]], [810, 1162, [255, 255, 64]]];
      let wrong;
      for (let tries = 0; tries < 100; ++tries, await sleep(50)) {
        wrong = [];
        for (const [x, y, colour] of expected) {
          const pixel = await page.evaluate(CANVAS_PIXEL(x, y));
          if (pixel.some((v, c) => Math.abs(v - colour[c]) > 40)) wrong.push(`(${x}, ${y}) is ${pixel.join(', ')}`);
        }
        if (!wrong.length) break;
      }
      check(!wrong.length, `the canvas does not show the camera: ${wrong.join('; ')}`);
      for (const [x, y] of [[540, 540], [540, 1380]]) {
        const pixel = await page.evaluate(CANVAS_PIXEL(x, y));
        check(pixel.every((v) => v < 16), `(${x}, ${y}), outside the picture, is ${pixel.join(', ')}`);
      }
      // The same texture, its pixels replaced by each new picture of the camera.
      const version = () => page.evaluate(`PelmoraPage.page.widgets.find((w) => w.k === 'picture').version`);
      const first = await version();
      await page.waitFor(`PelmoraPage.page.widgets.find((w) => w.k === 'picture').version > ${first}`, 'a later picture');
      const texts = await page.evaluate(`PelmoraPage.page.widgets.filter((w) => w.k === 'text').map((w) => w.text)`);
      check(!texts.some((t) => /camera (found|does not start)/.test(t)), `the screen says ${JSON.stringify(texts)}`);
      check(await page.evaluate('window.cameraStreams.length') === 1,
        `the page opened ${await page.evaluate('window.cameraStreams.length')} camera streams`);
      check(await page.evaluate(`window.cameraStreams[0].getVideoTracks()[0].getConstraints().facingMode === 'environment'`),
        'the page asked for a camera that faces the visitor');
      // The camera taken away while it shows.
      await page.evaluate(`window.cameraStreams[0].getVideoTracks()[0].dispatchEvent(new Event('ended'))`);
      await page.waitFor(`PelmoraPage.page.widgets.some((w) => w.k === 'text' && w.text === 'The camera does not start, so no QR code can be scanned.')`,
        'the message of a camera that stopped');
      await page.evaluate(`window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))`);
      await page.waitFor(`PelmoraPage.page.lines.filter((l) => l.includes('Loading scene: Start')).length === 2`, 'the start scene again');
      await page.waitFor(`window.cameraStreams.every((s) => s.getTracks().every((t) => t.readyState === 'ended'))`, 'the camera to stop');
      const taken = await page.evaluate('PelmoraPage.page.cameraFrames');
      await sleep(300);
      check(await page.evaluate('PelmoraPage.page.cameraFrames') === taken, 'the page still takes pictures of a closed camera');
    });
  },

  async 'without a camera, or with the camera refused, the QR screen says so in the visitor\'s language'({ browser, base }) {
    const cases = [
      { why: 'no camera', browser: async () => browser, language: 'EN', label: 'Scan a code',
        says: 'No camera found. Connect a camera to scan a QR code.' },
      { why: 'refused', language: 'NL', label: 'Scan een code', says: 'De camera start niet, dus er kan geen QR-code worden gescand.',
        // A fake camera that the visitor does not let the page use.
        browser: () => Browser.launch(['--use-fake-device-for-media-stream']), refuse: true },
    ];
    for (const c of cases) {
      const used = await c.browser();
      try {
        const page = await used.newPage();
        if (c.refuse)
          await used.send('Browser.setPermission', { permission: { name: 'camera' }, setting: 'denied', origin: base });
        await page.send('Page.addScriptToEvaluateOnNewDocument', { source: COUNT_STREAMS });
        await page.goto(`${base}/app/?language=${c.language}`);
        await page.waitFor(printed('Loading scene: Start'), 'the start scene');
        if (!c.refuse && await page.evaluate(`navigator.mediaDevices.enumerateDevices().then((d) => d.some((x) => x.kind === 'videoinput'))`))
          throw new Skipped('this machine has a camera');
        await tapLabel(page, c.label);
        await page.waitFor(printed('Loading scene: QR'), 'the QR screen');
        await page.waitFor(`PelmoraPage.page.widgets.some((w) => w.k === 'text' && w.text === ${JSON.stringify(c.says)})`,
          `"${c.says}" (${c.why})`);
        check(!(await page.evaluate(`PelmoraPage.page.widgets.some((w) => w.k === 'picture')`)), `a picture shows (${c.why})`);
        check(await page.evaluate('window.cameraStreams.length') === 0, `a camera stream opened (${c.why})`);
      } finally {
        if (used !== browser) await used.close();
      }
    }
  },

  async "the app's own tests pass in the browser's engine"({ browser }) {
    // The tests' page comes from a demo shop of its own, so that the scene tests' requests to
    // the shop are the page's own origin's. Its account is made for this run and handed to the
    // page alone: it is in no address, file or log line.
    const account = { user: 'tests', password: crypto.randomBytes(12).toString('hex') };
    const names = { PELMORA_DEMO_SHOP_USER: account.user, PELMORA_DEMO_SHOP_PASSWORD: account.password };
    const before = Object.fromEntries(Object.keys(names).map((name) => [name, process.env[name]]));
    Object.assign(process.env, names);
    let tests;
    try {
      tests = await startDemoShop(pelmora, path.join(site, '..', 'tests-site'));
    } finally {
      for (const [name, value] of Object.entries(before)) {
        if (value === undefined) delete process.env[name];
        else process.env[name] = value;
      }
    }
    const previews = await startPreviewServer();
    try {
      // The host-independent tests, then the scene tests that wait for the page's fetches.
      for (const binary of ['pelmora_web_tests', 'pelmora_web_scene_tests']) {
        const page = await browser.newPage();
        await page.send('Page.addScriptToEvaluateOnNewDocument',
          { source: `window.pelmoraTestShop = ${JSON.stringify(account)};
            window.pelmoraTestPreviews = 'http://127.0.0.1:${previews.address().port}';` });
        await page.goto(`${tests.base}/app/?binary=${binary}`);
        const status = await page.waitFor('window.testsExit !== undefined && String(window.testsExit)', binary, 120);
        const lines = await page.evaluate('window.testLines');
        const summary = lines.filter((l) => /^\[  (PASSED|FAILED)  \]|tests? from .* ran/.test(l));
        // Each failure with what it expected and got: the lines up to GoogleTest's next one.
        const failed = [];
        let inFailure = false;
        for (const line of lines) {
          if (/Failure$/.test(line)) inFailure = true;
          else if (line.startsWith('[')) inFailure = false;
          if (inFailure || /FAILED|^aborted/.test(line)) failed.push(line);
        }
        // The binary built with Asyncify exits with 0 even when a test failed (its main first
        // returns as it first yields): GoogleTest's own lines tell.
        check(status === '0' && lines.some((l) => l.startsWith('[  PASSED  ]')) && !failed.length,
          `${binary}: exit ${status}:\n  ${failed.join('\n  ')}`);
        console.log(`  ${binary}: ${summary.join('; ')}`);
      }
    } finally {
      previews.close();
      tests.shop.kill('SIGTERM');
    }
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
    const early = await page.evaluate(`performance.getEntriesByType('resource').some((e) => e.name.includes('/wp-json/'))`);
    check(!early, 'the page asked the shop before the app refused');
  },
};

(async () => {
  const { shop, base } = await startDemoShop(pelmora, site);
  const browser = await Browser.launch();
  let passed = 0, failed = 0, skipped = 0;
  for (const [name, run] of Object.entries(cases)) {
    if (filter && !name.includes(filter)) continue;
    try {
      await run({ browser, base });
      console.log(`ok ${name}`);
      ++passed;
    } catch (e) {
      if (e instanceof Skipped) {
        console.log(`skip ${name}: ${e.message}`);
        ++skipped;
        continue;
      }
      console.log(`FAIL ${name}: ${e.message}`);
      ++failed;
    }
  }
  await browser.close();
  shop.kill('SIGTERM');
  console.log(`${passed} passed, ${failed} failed` + (skipped ? `, ${skipped} skipped` : ''));
  process.exit(failed ? 1 : 0);
})().catch((e) => {
  console.log(`FAIL: ${e.stack}`);
  process.exit(1);
});
