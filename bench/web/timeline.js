'use strict';
// Where the time to the first picture goes on the throttled line of throttled.js: one visit to
// a content link, with every request's start, first byte and end as DevTools saw them, the
// WebAssembly's compile, main(), the first frame and the artwork's arrival, in milliseconds
// from the page's navigation:
//   node bench/web/timeline.js PELMORA_BINARY SITE_FOLDER [CATALOGUE] [--profile]
// --profile adds the functions that took the most of the main thread until the artwork came
// (named where the module was linked with --profiling-funcs), or only between the two times
// PELMORA_PROFILE_WINDOW=FROM,TO gives (milliseconds, as the timeline counts them).
const { Browser, printed, startDemoShop } = require('../../web/tests/browser.js');

const profile = process.argv.includes('--profile');
const [pelmora, site, catalogue] = process.argv.slice(2).filter((a) => a !== '--profile');

// Installed before the page's scripts: stamps the module's instantiation, main() and the first
// frame on the page's own clock.
const stamps = `(() => {
  const marks = window.pelmoraTimeline = [];
  const mark = (what) => marks.push([what, performance.now()]);
  for (const name of ['instantiateStreaming', 'instantiate', 'compileStreaming', 'compile']) {
    const original = WebAssembly[name];
    WebAssembly[name] = function (...args) {
      mark('WebAssembly.' + name + ' called');
      const result = original.apply(this, args);
      result.then(() => mark('WebAssembly.' + name + ' done'), () => {});
      return result;
    };
  }
  // Each animation frame the module's loop ran, from its start to its end.
  const requestFrame = window.requestAnimationFrame;
  window.requestAnimationFrame = (callback) => requestFrame((time) => {
    const start = performance.now();
    callback(time);
    if (marks.filter(([what]) => what.startsWith('frame ')).length < 40)
      mark('frame ran ' + (performance.now() - start).toFixed(0) + ' ms (from ' + start.toFixed(0) + ')');
  });
  let factory;
  Object.defineProperty(window, 'PelmoraModule', { configurable: true, get: () => factory, set(made) {
    mark('pelmora.js ran');
    factory = (options) => {
      const ui = options.page.ui, show = options.page.show;
      let first = true, shown = 0;
      options.page.ui = function (...args) {
        const result = ui.apply(this, args);
        if (first) mark('first frame');
        first = false;
        return result;
      };
      // The page's share of a frame of the room: its pixels onto a canvas.
      options.page.show = function (...args) {
        const start = performance.now();
        const result = show.apply(this, args);
        if (++shown <= 5) mark('room shown by the page in ' + (performance.now() - start).toFixed(0) + ' ms');
        return result;
      };
      return made(options).then((module) => {
        mark('module ready');
        const callMain = module.callMain;
        module.callMain = (args) => { mark('main() starts'); const r = callMain(args); mark('main() returned'); return r; };
        return module;
      });
    };
  } });
})();`;

// Self time per function, the largest first.
function printProfile({ nodes, samples, timeDeltas, startTime }, from, to, zero) {
  const byId = new Map(nodes.map((n) => [n.id, n]));
  const self = new Map();
  let at = startTime / 1000 - zero;
  samples.forEach((id, i) => {
    at += timeDeltas[i] / 1000;
    if (at < from || at > to) return;
    const frame = byId.get(id).callFrame;
    const name = `${frame.functionName || '(anonymous)'} ${frame.url.split('/').pop()}`;
    self.set(name, (self.get(name) || 0) + (timeDeltas[i + 1] || 0) / 1000);
  });
  console.log(`self ms  function (from ${from} to ${to} ms)`);
  for (const [name, ms] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 30))
    console.log(`${ms.toFixed(1).padStart(7)}  ${name}`);
}

(async () => {
  const { shop, base } = await startDemoShop(pelmora, site, catalogue ? ['--catalogue', catalogue] : []);
  const browser = await Browser.launch();
  try {
    const page = await browser.newPage();
    const requests = new Map();
    browser.listeners.push((m) => {
      if (m.sessionId !== page.sessionId) return;
      const p = m.params;
      if (m.method === 'Network.requestWillBeSent')
        requests.set(p.requestId, { url: p.request.url, start: p.timestamp });
      const r = requests.get(p && p.requestId);
      if (!r) return;
      if (m.method === 'Network.responseReceived') {
        r.firstByte = p.response.timing ? p.response.timing.requestTime + p.response.timing.receiveHeadersEnd / 1000 : p.timestamp;
        r.status = p.response.status;
        r.fromPreload = p.response.fromPrefetchCache || false;
      }
      if (m.method === 'Network.loadingFinished') {
        r.end = p.timestamp;
        r.bytes = p.encodedDataLength;
      }
      if (m.method === 'Network.loadingFailed') r.end = p.timestamp;
    });
    await page.send('Network.enable');
    await page.send('Network.setCacheDisabled', { cacheDisabled: true });
    await page.send('Network.emulateNetworkConditions', {
      offline: false, latency: 170, downloadThroughput: 9e6 / 8, uploadThroughput: 9e6 / 8 });
    await page.send('Page.addScriptToEvaluateOnNewDocument', { source: stamps });
    if (profile) {
      await page.send('Profiler.enable');
      await page.send('Profiler.setSamplingInterval', { interval: 200 });
      await page.send('Profiler.start');
    }
    await page.goto(`${base}/app/?id=1201&height=100&width=70`);
    await page.waitFor(printed('DynamicContent loaded.'), 'the artwork to load', 120);
    const cpu = profile && (await page.send('Profiler.stop')).profile;
    const marks = await page.evaluate(`[...window.pelmoraTimeline,
      ...PelmoraPage.page.lines.map((l, i) => ['printed: ' + l.slice(0, 60), PelmoraPage.page.times[i]]),
      ['navigation fetchStart', performance.getEntriesByType('navigation')[0].fetchStart]]`);
    // The document's request is the DevTools clock's zero, and its fetchStart the page's.
    const documentStart = [...requests.values()][0].start * 1000;
    const pageZero = marks.find(([what]) => what === 'navigation fetchStart')[1];
    const rows = [];
    for (const r of requests.values()) {
      const at = (t) => (t === undefined ? '-' : (t * 1000 - documentStart).toFixed(0));
      rows.push([r.start * 1000 - documentStart, `${at(r.start).padStart(6)} ${at(r.firstByte).padStart(6)} ${at(r.end).padStart(6)}  ` +
        `${String(r.bytes || '-').padStart(8)} B  ${r.status || '-'} ${r.url.replace(base, '')}`]);
    }
    for (const [what, t] of marks) rows.push([t - pageZero, `${(t - pageZero).toFixed(0).padStart(6)}                 ${what}`]);
    rows.sort((a, b) => a[0] - b[0]);
    console.log(' start  first    end     bytes      what (ms from navigation; requests: start, first byte, end)');
    for (const [, text] of rows) console.log(text);
    if (cpu) {
      const [from, to] = (process.env.PELMORA_PROFILE_WINDOW || '0,100000').split(',').map(Number);
      printProfile(cpu, from, to, documentStart);
    }
  } finally {
    await browser.close();
    shop.kill('SIGTERM');
  }
})().catch((e) => { console.error(e); process.exit(1); });
