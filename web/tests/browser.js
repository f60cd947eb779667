'use strict';
// Headless Chromium driven through the DevTools protocol on a pipe (--remote-debugging-pipe):
// no socket, no package beyond Node itself.
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

class Browser {
  static async launch(extraArgs = []) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'pelmora-chromium-'));
    const args = ['--headless=new', '--remote-debugging-pipe', '--no-first-run', '--no-default-browser-check',
      '--disable-gpu', '--disable-extensions', '--disable-background-networking', '--disable-sync',
      '--disable-breakpad', '--disable-crash-reporter',
      '--enable-unsafe-swiftshader', `--user-data-dir=${profile}`, ...extraArgs];
    // Root (a CI container) cannot use the sandbox's user namespaces.
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    const child = spawn(process.env.PELMORA_CHROMIUM || 'chromium', args,
      { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
    const browser = new Browser(child, profile);
    child.stderr.on('data', (d) => { browser.stderr += d; });
    return browser;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.stderr = '';
    this.nextId = 1;
    this.waiting = new Map();
    this.listeners = [];
    let buffer = Buffer.alloc(0);
    child.stdio[4].on('data', (chunk) => {
      buffer = Buffer.concat([buffer, chunk]);
      let end;
      while ((end = buffer.indexOf(0)) >= 0) {
        const message = JSON.parse(buffer.subarray(0, end).toString('utf8'));
        buffer = buffer.subarray(end + 1);
        this.dispatch(message);
      }
    });
    this.exited = new Promise((resolve) => child.on('exit', resolve));
  }

  dispatch(message) {
    if (message.id !== undefined) {
      const pending = this.waiting.get(message.id);
      this.waiting.delete(message.id);
      if (!pending) return;
      if (message.error) pending.reject(new Error(`${pending.method}: ${message.error.message}`));
      else pending.resolve(message.result);
      return;
    }
    for (const listener of this.listeners) listener(message);
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.waiting.set(id, { resolve, reject, method });
      this.child.stdio[3].write(JSON.stringify(message) + '\0');
    });
  }

  async newPage(width = 540, height = 960) {
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    const page = new Page(this, sessionId);
    await page.send('Runtime.enable');
    await page.send('Page.enable');
    await page.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile: true });
    return page;
  }

  async close() {
    try { await Promise.race([this.send('Browser.close'), new Promise((r) => setTimeout(r, 3000))]); } catch (e) { /* gone */ }
    if (this.child.exitCode === null) this.child.kill('SIGKILL');
    await this.exited;
    // Helper processes may still write into the profile for a moment after the browser ended.
    for (let attempt = 0; ; ++attempt) {
      try {
        fs.rmSync(this.profile, { recursive: true, force: true });
        return;
      } catch (e) {
        if (attempt === 20) throw e;
        await new Promise((r) => setTimeout(r, 100));
      }
    }
  }
}

class Page {
  constructor(browser, sessionId) {
    this.browser = browser;
    this.sessionId = sessionId;
    this.console = [];
    browser.listeners.push((message) => {
      if (message.sessionId !== sessionId) return;
      if (message.method === 'Runtime.consoleAPICalled')
        this.console.push(message.params.args.map((a) => a.value !== undefined ? String(a.value) : a.description || '').join(' '));
      if (message.method === 'Runtime.exceptionThrown')
        this.console.push('exception: ' + (message.params.exceptionDetails.exception || {}).description);
    });
  }

  send(method, params = {}) { return this.browser.send(method, params, this.sessionId); }

  // Answers every prompt the page shows with `text`.
  answerPrompts(text) {
    this.browser.listeners.push((m) => {
      if (m.sessionId === this.sessionId && m.method === 'Page.javascriptDialogOpening')
        this.send('Page.handleJavaScriptDialog', { accept: true, promptText: text });
    });
  }

  // Gives the file input that `selector` finds the file, as a visitor picking it would.
  async chooseFile(selector, file) {
    const { root } = await this.send('DOM.getDocument');
    const { nodeId } = await this.send('DOM.querySelector', { nodeId: root.nodeId, selector });
    await this.send('DOM.setFileInputFiles', { nodeId, files: [file] });
  }

  async goto(url) {
    const loaded = new Promise((resolve) => {
      const listener = (m) => { if (m.sessionId === this.sessionId && m.method === 'Page.loadEventFired') resolve(); };
      this.browser.listeners.push(listener);
    });
    await this.send('Page.navigate', { url });
    await loaded;
  }

  async reload() {
    const loaded = new Promise((resolve) => {
      this.browser.listeners.push((m) => {
        if (m.sessionId === this.sessionId && m.method === 'Page.loadEventFired') resolve();
      });
    });
    await this.send('Page.reload', {});
    await loaded;
  }

  // The value of a script in the page, awaited when it is a promise.
  async evaluate(expression) {
    const result = await this.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
    if (result.exceptionDetails)
      throw new Error(`${expression}: ${(result.exceptionDetails.exception || {}).description || result.exceptionDetails.text}`);
    return result.result.value;
  }

  // Waits until the script gives a true value, or fails with what the page printed.
  async waitFor(expression, what, seconds = 30) {
    const end = Date.now() + seconds * 1000;
    for (;;) {
      const value = await this.evaluate(expression);
      if (value) return value;
      if (Date.now() > end) throw new Error(`timed out waiting for ${what}; the page printed:\n  ${this.console.join('\n  ')}`);
      await new Promise((r) => setTimeout(r, 50));
    }
  }

  // A real finger (touch events of the input pipeline) at a point of the page's viewport.
  async tap(x, y) {
    await this.send('Input.dispatchMouseEvent', { type: 'mousePressed', x, y, button: 'left', clickCount: 1 });
    await this.send('Input.dispatchMouseEvent', { type: 'mouseReleased', x, y, button: 'left', clickCount: 1 });
  }

  // Taps a point of the app's 1080 x 1920 screen, counted from its bottom left corner as the
  // screens' layout is.
  async tapScreen(x, y) {
    const box = await this.evaluate(`(() => { const b = document.getElementById('screen').getBoundingClientRect();
      return { left: b.left, top: b.top, width: b.width, height: b.height }; })()`);
    await this.tap(box.left + x / 1080 * box.width, box.top + (1920 - y) / 1920 * box.height);
  }

  async screenshot(file) {
    const { data } = await this.send('Page.captureScreenshot', { format: 'png' });
    fs.writeFileSync(file, Buffer.from(data, 'base64'));
  }
}

// A script that is true once the app printed a line holding `text`.
const printed = (text) => `PelmoraPage.page.lines.some((l) => l.includes(${JSON.stringify(text)}))`;

// `pelmora demo-shop` on a free port of 127.0.0.1, serving the web app in `site` at /app/.
function startDemoShop(pelmora, site, args = []) {
  return new Promise((resolve, reject) => {
    const shop = spawn(pelmora, ['demo-shop', '--port', '0', ...args], {
      env: { ...process.env, PELMORA_WEB_APP: site }, stdio: ['ignore', 'pipe', 'ignore'] });
    let out = '';
    shop.stdout.on('data', (d) => {
      out += d;
      const match = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(out);
      if (match) resolve({ shop, base: match[1] });
    });
    shop.on('exit', (code) => reject(new Error(`the demo shop ended (${code}) before it listened: ${out}`)));
  });
}

module.exports = { Browser, printed, startDemoShop };
