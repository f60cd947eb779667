'use strict';
// The page that carries the app: it answers the module's calls (web/page/library.js) with the
// browser's own APIs, feeds it the visitor's finger and the page's address, and starts it once
// the stored entries are read.
const PelmoraPage = (() => {
  const encoder = new TextEncoder();
  const transfers = new Map();
  const pictures = new Map();
  let room = null;
  let xr = null;  // the WebXR session while there is one
  // The camera facing away from the visitor: one stream however many read it (the QR reader, the
  // app's preview), opened for the first and stopped when the last lets go. `found` counts the
  // cameras the page saw, -1 until it knows.
  const camera = { readers: new Set(), opening: null, found: -1 };
  let qrScan = null;  // the QR reading while it runs
  let preview = null;  // the app's preview while it is open
  let module = null;
  let db = null;

  function newString(M, text) {
    if (text === null || text === undefined) return 0;
    const bytes = encoder.encode(text);
    const ptr = M._malloc(bytes.length + 1);
    M.HEAPU8.set(bytes, ptr);
    M.HEAPU8[ptr + bytes.length] = 0;
    return ptr;
  }
  function newBytes(M, bytes) {
    const ptr = M._malloc(Math.max(bytes.length, 1));
    M.HEAPU8.set(bytes, ptr);
    return ptr;
  }
  function withStrings(M, texts, call) {
    const ptrs = texts.map((t) => newString(M, t));
    try { call(...ptrs); } finally { ptrs.forEach((p) => p && M._free(p)); }
  }
  function headerText(response) {
    let text = '';
    for (const [name, value] of response.headers) text += name + '\n' + value + '\n';
    return text;
  }
  // A refusal as the desktop's client says it, its reason phrase included ("HTTP/1.1 404 Not Found").
  function statusLine(response) {
    if (response.ok) return null;
    return `HTTP/1.1 ${response.status}${response.statusText ? ' ' + response.statusText : ''}`;
  }
  function charsetOf(response) {
    const type = response.headers.get('content-type') || '';
    const match = /charset\s*=\s*"?([^";\s]+)/i.exec(type);
    return match ? match[1] : 'utf-8';
  }

  // A picture's size and kind from its first bytes (JPEG, PNG, GIF), or null: what is decoded,
  // and how small, is settled before any pixel is made.
  function pictureHeader(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    if (bytes.length > 24 && view.getUint32(0) === 0x89504e47)
      return { kind: 'png', width: view.getUint32(16), height: view.getUint32(20) };
    if (bytes.length > 10 && bytes[0] === 0x47 && bytes[1] === 0x49 && bytes[2] === 0x46)
      return { kind: 'gif', width: view.getUint16(6, true), height: view.getUint16(8, true) };
    if (bytes.length > 4 && bytes[0] === 0xff && bytes[1] === 0xd8) {
      for (let at = 2; at + 9 < bytes.length;) {
        if (bytes[at] !== 0xff) return null;
        const marker = bytes[at + 1];
        if (marker === 0xd8 || (marker >= 0xd0 && marker <= 0xd7) || marker === 0x01 || marker === 0xff) { at += marker === 0xff ? 1 : 2; continue; }
        const length = view.getUint16(at + 2);
        // The frame header of any baseline, progressive or other coding.
        if (marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc)
          return { kind: 'jpeg', width: view.getUint16(at + 7), height: view.getUint16(at + 5) };
        at += 2 + length;
      }
    }
    return null;
  }

  const kMaxSourcePixels = 100e6;  // as the desktop's decoder refuses
  const kPreviewFromSide = 2048, kPreviewScale = 8;  // a JPEG this large shows an eighth first

  // A picture through the browser's decoders, never over maxSide a side: the decoder is told the
  // size to make, so a 24 MP photo is never held whole.
  async function decode(blob, header, maxSide, scaleDown = 1) {
    const width = header ? header.width : 0, height = header ? header.height : 0;
    const scale = header ? Math.min(1, maxSide / Math.max(width, height)) / scaleDown : 1;
    let bitmap = scale < 1
      ? await createImageBitmap(blob, { resizeWidth: Math.max(1, Math.round(width * scale)),
          resizeHeight: Math.max(1, Math.round(height * scale)), resizeQuality: scaleDown > 1 ? 'low' : 'high' })
      : await createImageBitmap(blob);
    // A picture whose header was not read is scaled once decoded.
    if (!header && Math.max(bitmap.width, bitmap.height) > maxSide) {
      const fit = maxSide / Math.max(bitmap.width, bitmap.height);
      const whole = bitmap;
      bitmap = await createImageBitmap(whole, { resizeWidth: Math.round(whole.width * fit),
        resizeHeight: Math.round(whole.height * fit), resizeQuality: 'high' });
      whole.close();
    }
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d', { willReadFrequently: true });
    context.drawImage(bitmap, 0, 0);
    const pixels = context.getImageData(0, 0, bitmap.width, bitmap.height);
    bitmap.close();
    return { pixels, fullWidth: width || pixels.width, fullHeight: height || pixels.height };
  }

  // What reads QR codes in the camera's frames: { kind, read(video) giving the codes' texts }.
  // The browser's own BarcodeDetector where it reads QR codes; elsewhere zxing-cpp built to
  // WebAssembly, from this site (never a CDN: the library's default), loaded on the first scan
  // only, so that the first visit's download stays the app's alone.
  let zxing = null;
  async function qrReader() {
    if (window.BarcodeDetector) {
      let formats = [];
      try { formats = await BarcodeDetector.getSupportedFormats(); } catch (e) { /* none */ }
      if (formats.includes('qr_code')) {
        const detector = new BarcodeDetector({ formats: ['qr_code'] });
        return { kind: 'BarcodeDetector', read: async (video) => (await detector.detect(video)).map((c) => c.rawValue) };
      }
    }
    if (!zxing) zxing = loadZxing().catch((e) => { zxing = null; throw e; });  // the next scan tries again
    const library = await zxing;
    let canvas = null;
    const options = { formats: ['QRCode'], tryHarder: true, maxNumberOfSymbols: 1 };
    return {
      kind: 'zxing-cpp',
      async read(video) {
        const width = video.videoWidth, height = video.videoHeight;
        if (!width || !height) return [];
        if (!canvas || canvas.width !== width || canvas.height !== height) canvas = new OffscreenCanvas(width, height);
        const context = canvas.getContext('2d', { willReadFrequently: true });
        context.drawImage(video, 0, 0);
        const codes = await library.readBarcodes(context.getImageData(0, 0, width, height), options);
        return codes.filter((c) => c.isValid).map((c) => c.text);
      },
    };
  }
  function loadZxing() {
    return new Promise((resolve, reject) => {
      if (window.ZXingWASM) return resolve(window.ZXingWASM);  // its script came, its .wasm did not
      const script = document.createElement('script');
      script.src = 'zxing-reader.js';
      script.onload = () => resolve(window.ZXingWASM);
      script.onerror = () => { script.remove(); reject(new Error('zxing-reader.js could not be loaded')); };
      document.head.appendChild(script);
    }).then(async (library) => {
      // Compiled before the first frame, so that a missing .wasm is a failure here.
      await library.prepareZXingModule({
        overrides: { locateFile: (file) => new URL(file, document.baseURI).href },
        fireImmediately: true,
      });
      return library;
    });
  }

  function openCamera(reader) {
    camera.readers.add(reader);
    if (!camera.opening) {
      camera.opening = Promise.resolve()
        .then(() => navigator.mediaDevices.getUserMedia({ video: { facingMode: 'environment' }, audio: false }))
        .then(async (stream) => {
          const video = document.createElement('video');
          video.muted = true;
          video.playsInline = true;
          video.srcObject = stream;
          try {
            await video.play();
          } catch (e) {
            stream.getTracks().forEach((t) => t.stop());
            throw e;
          }
          return { stream, video };
        });
      camera.opening.catch(() => {});
    }
    return camera.opening;
  }
  function closeCamera(reader) {
    if (!camera.readers.delete(reader) || camera.readers.size) return;
    const opening = camera.opening;
    camera.opening = null;
    if (opening) opening.then(({ stream }) => stream.getTracks().forEach((t) => t.stop()), () => {});
  }
  // Counting needs no access, so the QR screen knows at once whether there is a camera to ask for.
  function countCameras() {
    const devices = navigator.mediaDevices;
    if (!devices || !devices.enumerateDevices) { camera.found = 0; return; }
    devices.enumerateDevices().then((list) => { camera.found = list.filter((d) => d.kind === 'videoinput').length; },
      () => { camera.found = -1; });
  }

  const page = {
    fetch(M, id, url, headers, kind, maxSide, preview) {
      const early = PelmoraEarly.take(url, kind, headers);
      if (early) page.prefetchUsed.push(url);
      const controller = early ? early.controller : new AbortController();
      transfers.set(id, controller);
      const init = { headers: {}, signal: controller.signal, credentials: 'omit' };
      const lines = headers.split('\n');
      for (let i = 0; i + 1 < lines.length; i += 2) init.headers[lines[i]] = lines[i + 1];
      const finish = (call) => { if (transfers.delete(id)) call(); };
      (early ? early.answer : fetch(url, init)).then(async (response) => {
        const head = headerText(response);
        if (kind === 1) {
          const deliver = (decoded, unreadable, tooLarge, why, isPreview) => withStrings(M, [why, head], (error, heads) => {
            const ptr = decoded ? newBytes(M, decoded.pixels.data) : 0;
            M._pelmora_web_http_texture(id, response.status, 0, error, heads, ptr,
              decoded ? decoded.pixels.width : 0, decoded ? decoded.pixels.height : 0, unreadable, tooLarge,
              decoded ? decoded.fullWidth : 0, decoded ? decoded.fullHeight : 0, isPreview ? 1 : 0);
          });
          if (!response.ok) {
            await response.arrayBuffer();
            finish(() => deliver(null, 0, 0, statusLine(response), false));
            return;
          }
          const blob = await response.blob();
          const header = pictureHeader(new Uint8Array(await blob.slice(0, 65536).arrayBuffer()));
          if (header && header.width * header.height > kMaxSourcePixels) {
            finish(() => deliver(null, 1, 1, `The picture is ${header.width} x ${header.height} px, over the limit of ${kMaxSourcePixels} pixels.`, false));
            return;
          }
          let decoded = null, why = null;
          try {
            if (preview && header && header.kind === 'jpeg' && Math.max(header.width, header.height) >= kPreviewFromSide) {
              const quick = await decode(blob, header, maxSide, kPreviewScale);
              if (transfers.has(id)) deliver(quick, 0, 0, null, true);
              page.previews++;
            }
            decoded = await decode(blob, header, maxSide);
          } catch (e) {
            why = 'The picture could not be read: ' + e.message;
          }
          finish(() => deliver(decoded, decoded ? 0 : 1, 0, why, false));
          return;
        }
        const body = new Uint8Array(await response.arrayBuffer());
        let bytes = body;
        if (kind === 0) {
          let text;
          try { text = new TextDecoder(charsetOf(response)).decode(body); }
          catch (e) { text = new TextDecoder('utf-8').decode(body); }
          bytes = encoder.encode(text);
        }
        finish(() => withStrings(M, [statusLine(response), head], (error, heads) => {
          const ptr = newBytes(M, bytes);
          M._pelmora_web_http_text(id, response.status, 0, error, heads, ptr, bytes.length);
          M._free(ptr);
        }));
      }).catch((e) => {
        if (e.name === 'AbortError') return;
        finish(() => withStrings(M, ['Could not reach ' + url + ': ' + e.message, ''], (error, heads) =>
          M._pelmora_web_http_text(id, 0, 1, error, heads, 0, 0)));
      });
    },
    abort(id) {
      const controller = transfers.get(id);
      transfers.delete(id);
      if (controller) controller.abort();
    },
    store(key, json) {
      if (!db) return;
      db.transaction('entries', 'readwrite').objectStore('entries').put(json, key);
    },
    toast(text, longDuration) {
      const toast = document.getElementById('toast');
      toast.textContent = text;
      toast.classList.add('shown');
      clearTimeout(page.toastTimer);
      page.toastTimer = setTimeout(() => toast.classList.remove('shown'), longDuration ? 3500 : 2000);
      page.notices.push(text);
    },
    // The room, kept until the widgets are drawn over it (ui). Its pixels are read where the
    // module left them: a copy of 8 MB first would cost a few milliseconds a frame.
    show(rgba, width, height) {
      if (!room || room.width !== width || room.height !== height) room = new OffscreenCanvas(width, height);
      const pixels = new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length);
      room.getContext('2d').putImageData(new ImageData(pixels, width, height), 0, 0);
    },
    // Over the camera: the pictures alone, each mapped onto its corners as two triangles, each
    // drawn with the affine map of its own three corners, so all four land where they belong.
    showPictures(width, height, list) {
      if (!room || room.width !== width || room.height !== height) room = new OffscreenCanvas(width, height);
      const context = room.getContext('2d');
      context.clearRect(0, 0, width, height);
      for (const p of list) {
        const picture = pictures.get(p.texture);
        if (!picture) continue;
        const [tl, tr, br, bl] = p.corners;
        const [w, h] = p.size;
        // Screen corners a, b, c of texture points (0, 0) + the spans u along x and v along y.
        const triangle = (a, b, c, origin, u, v) => {
          context.save();
          context.beginPath();
          context.moveTo(...a);
          context.lineTo(...b);
          context.lineTo(...c);
          context.closePath();
          context.clip();
          // Solve the map that takes origin -> a, origin + u -> b, origin + v -> c.
          const ax = (b[0] - a[0]) / u[0] || 0, bx = (c[0] - a[0]) / v[1] || 0;
          const ay = (b[1] - a[1]) / u[0] || 0, by = (c[1] - a[1]) / v[1] || 0;
          context.setTransform(ax, ay, bx, by, a[0] - ax * origin[0] - bx * origin[1], a[1] - ay * origin[0] - by * origin[1]);
          context.drawImage(picture, 0, 0);
          context.restore();
        };
        triangle(tl, tr, bl, [0, 0], [w, 0], [0, h]);
        triangle(br, bl, tr, [w, h], [-w, 0], [0, -h]);
      }
    },
    // A picture the app no longer has comes without pixels; a camera's comes again each frame,
    // into the canvas it had.
    texture(id, rgba, width, height) {
      if (!width) return pictures.delete(id);
      let picture = pictures.get(id);
      if (!picture || picture.width !== width || picture.height !== height) pictures.set(id, picture = new OffscreenCanvas(width, height));
      picture.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer), width, height), 0, 0);
    },
    ui(widgets) {
      const canvas = document.getElementById('screen');
      if (!room) return;
      if (canvas.width !== room.width || canvas.height !== room.height) {
        canvas.width = room.width;
        canvas.height = room.height;
      }
      const context = canvas.getContext('2d');
      context.clearRect(0, 0, canvas.width, canvas.height);
      context.drawImage(room, 0, 0);
      paintWidgets(context, widgets);
      page.widgets = widgets;
      page.frames++;
      page.frameAt = performance.now();
    },
    async savePicture(M, id, rgba, width, height, name) {
      let error = null;
      try {
        const canvas = new OffscreenCanvas(width, height);
        canvas.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer), width, height), 0, 0);
        const blob = await canvas.convertToBlob({ type: 'image/png' });
        const file = new File([blob], name, { type: 'image/png' });
        if (navigator.canShare && navigator.canShare({ files: [file] })) {
          await navigator.share({ files: [file] });
        } else {
          const link = document.createElement('a');
          link.href = URL.createObjectURL(blob);
          link.download = name;
          document.body.appendChild(link);
          link.click();
          link.remove();
          setTimeout(() => URL.revokeObjectURL(link.href), 10000);
        }
        page.saved.push(name);
      } catch (e) {
        error = 'The picture could not be offered: ' + e.message;
      }
      withStrings(M, [error], (why) => M._pelmora_web_saved(id, why));
    },
    // QR codes in the camera's frames (the stream the preview shows), a few frames a second, read
    // by the browser's BarcodeDetector or, where there is none, by zxing-cpp's reader, which is
    // fetched only now (qrReader).
    async qr(M, on) {
      if (qrScan) qrScan.stopped = true;
      qrScan = null;
      if (!on) return closeCamera('qr');
      const state = { stopped: false };
      qrScan = state;
      // The reader downloads while the visitor answers the camera's question.
      const reader = qrReader();
      reader.catch(() => {});
      let video;
      try {
        ({ video } = await openCamera('qr'));
      } catch (e) {
        console.log('pelmora: no camera: ' + e.message);
        return;
      }
      if (state.stopped) return;
      let detector;
      try {
        detector = await reader;
      } catch (e) {
        console.log('pelmora: no QR reader: ' + e.message);
        // Not once the visitor has left the QR screen.
        if (state.stopped) return;
        page.toast((words[page.language] || words.EN).noReader, true);
        qrScan = null;
        return closeCamera('qr');
      }
      if (state.stopped) return;
      page.cameraOpened = true;
      page.qrReader = detector.kind;
      while (!state.stopped) {
        try {
          const texts = await detector.read(video);
          if (state.stopped) break;
          for (const text of texts) withStrings(M, [text], (ptr) => M._pelmora_web_qr(ptr));
        } catch (e) { /* a frame not ready yet */ }
        await new Promise((r) => setTimeout(r, 150));
      }
    },
    cameras: () => camera.found,
    // The app's preview: each new picture of the camera, taken at most once a frame of the app and
    // only while the preview is open, drawn at the size it asked for (never larger than the
    // camera's own) and handed over by cameraPixels.
    camera(M, on, maxWidth, maxHeight) {
      if (preview) preview.stopped = true;
      preview = null;
      if (!on) return closeCamera('preview');
      const state = { stopped: false, video: null, fresh: false, canvas: null, pixels: null, maxWidth, maxHeight };
      preview = state;
      const fail = (e) => {
        console.log('pelmora: no camera: ' + e.message);
        if (!state.stopped) withStrings(M, [`${e.name}: ${e.message}`], (why) => M._pelmora_web_camera_failed(why));
      };
      openCamera('preview').then(({ stream, video }) => {
        if (state.stopped) return;
        state.video = video;
        const wait = video.requestVideoFrameCallback ? (f) => video.requestVideoFrameCallback(f) : requestAnimationFrame;
        const next = () => { if (!state.stopped) { state.fresh = true; wait(next); } };
        wait(next);
        // The camera taken away (unplugged, or by another app) ends its track: the screen says so
        // instead of showing its last picture.
        for (const track of stream.getVideoTracks())
          track.addEventListener('ended', () => fail(new Error('the camera stopped')));
      }, fail);
    },
    cameraFrame() {
      const state = preview;
      const video = state && state.fresh && state.video;
      if (!video || !video.videoWidth || !video.videoHeight) return null;
      state.fresh = false;
      const scale = Math.min(1, (state.maxWidth || Infinity) / video.videoWidth, (state.maxHeight || Infinity) / video.videoHeight);
      const width = Math.max(1, Math.round(video.videoWidth * scale)), height = Math.max(1, Math.round(video.videoHeight * scale));
      if (!state.canvas || state.canvas.width !== width || state.canvas.height !== height) state.canvas = new OffscreenCanvas(width, height);
      const context = state.canvas.getContext('2d', { willReadFrequently: true });
      context.drawImage(video, 0, 0, width, height);
      state.pixels = context.getImageData(0, 0, width, height);
      page.cameraFrames++;
      return state.pixels;
    },
    cameraPixels(into) {
      if (preview && preview.pixels) into.set(preview.pixels.data);
      if (preview) preview.pixels = null;
    },
    cameraFrames: 0,
    notices: [],
    hitTests: 0,
    previews: 0,
    wallPhotos: 0,
    saved: [],
    prefetchUsed: [],  // the addresses the app was handed from an early request
    frames: 0,
    lines: [],
    times: [],  // when each line came, in ms since the page's start
  };

  // The widgets as the desktop's painter draws them: rounded panels and button faces, pictures
  // fitted into their boxes, texts wrapped in theirs (platform/web/WebUi.h says what comes).
  const css = (c) => `rgba(${Math.round(c[0] * 255)}, ${Math.round(c[1] * 255)}, ${Math.round(c[2] * 255)}, ${c[3]})`;
  function pictureBox(box, size, fit, turn) {
    const [mode, fitAspect] = fit || [3, 0];
    const aspect = fit && fitAspect > 0 ? fitAspect : size[0] / size[1];
    let w = box[2], h = box[3];
    if (mode === 1) h = w / aspect;
    else if (mode === 2) w = h * aspect;
    else if (mode === 3 || mode === 4) {
      const c = Math.abs(Math.cos(turn)), s = Math.abs(Math.sin(turn));
      const boundW = aspect * c + s, boundH = aspect * s + c;
      const wider = box[2] / box[3] > boundW / boundH;
      h = wider === (mode === 3) ? box[3] / boundH : box[2] / boundW;
      w = h * aspect;
    }
    return [box[0] + (box[2] - w) / 2, box[1] + (box[3] - h) / 2, w, h];
  }
  function wrap(context, text, width) {
    const lines = [];
    for (const paragraph of text.split('\n')) {
      let line = '';
      for (const word of paragraph.split(' ')) {
        const tried = line ? line + ' ' + word : word;
        if (line && context.measureText(tried).width > width) { lines.push(line); line = word; }
        else line = tried;
      }
      lines.push(line);
    }
    return lines;
  }
  const fontOf = (w) => `${w.size}px "DejaVu Sans", sans-serif`;
  const insetOf = (w) => (w.centred ? 8 : 24);
  // Where a stack of texts is taller than its panel, the text that yields its lines keeps those
  // that fit, the last one ended with an ellipsis.
  function planStacks(context, widgets) {
    const stacks = new Map();
    for (const w of widgets) {
      if (w.k !== 'text' || w.stack === undefined) continue;
      context.font = fontOf(w);
      w.lines = wrap(context, w.text, w.box[2] - 2 * insetOf(w));
      if (!stacks.has(w.stack)) stacks.set(w.stack, []);
      stacks.get(w.stack).push(w);
    }
    for (const texts of stacks.values()) {
      const room = texts[0].box[3] - 2 * 24;
      const total = texts.reduce((sum, w, i) => sum + w.lines.length * w.size * 1.17 + (i ? 8 : 0), 0);
      const yielding = texts.find((w) => w.yields);
      if (total <= room || !yielding) continue;
      const lineHeight = yielding.size * 1.17;
      const keep = Math.max(1, Math.floor((yielding.lines.length * lineHeight - (total - room)) / lineHeight));
      if (keep >= yielding.lines.length) continue;
      yielding.lines = yielding.lines.slice(0, keep);
      context.font = fontOf(yielding);
      let last = yielding.lines[keep - 1].replace(/[ .,;:]+$/, '');
      while (last && context.measureText(last + '\u2026').width > yielding.box[2] - 48)
        last = last.substring(0, last.lastIndexOf(' ')).replace(/[ .,;:]+$/, '');
      yielding.lines[keep - 1] = last + '\u2026';
    }
  }
  function paintWidgets(context, widgets) {
    planStacks(context, widgets);
    const stacked = new Map();
    for (const w of widgets) {
      const [x, y, bw, bh] = w.box;
      context.save();
      if (w.k === 'panel' || w.k === 'button') {
        context.beginPath();
        context.roundRect(x, y, bw, bh, w.k === 'panel' ? Math.min(28, bw / 2, bh / 2) : Math.min(bw, bh) / 2);
        context.fillStyle = w.k === 'panel' ? css(w.colour) : w.on ? 'rgba(247, 247, 242, 0.94)' : 'rgba(158, 158, 158, 0.8)';
        context.fill();
      } else if (w.k === 'picture') {
        const picture = pictures.get(w.texture);
        if (picture) {
          const at = pictureBox(w.box, w.size, w.fit, w.turn);
          context.beginPath();
          context.rect(x, y, bw, bh);
          context.clip();
          context.translate(at[0] + at[2] / 2, at[1] + at[3] / 2);
          context.rotate(w.turn);
          context.scale(w.flip[0] ? -1 : 1, w.flip[1] ? -1 : 1);
          context.drawImage(picture, -at[2] / 2, -at[3] / 2, at[2], at[3]);
        }
      } else if (w.k === 'text') {
        const inset = insetOf(w);
        context.font = fontOf(w);
        const lines = w.lines || wrap(context, w.text, bw - 2 * inset);
        const lineHeight = w.size * 1.17;
        const height = lines.length * lineHeight;
        let top = y + inset;
        if (w.centred) top = y + (bh - height) / 2;
        else if (w.stack !== undefined) {
          const used = stacked.get(w.stack) || 0;
          top += used;
          stacked.set(w.stack, used + height + 8);
        }
        context.beginPath();
        context.rect(x, y, bw, bh);
        context.clip();
        context.fillStyle = w.dark ? (w.on ? 'rgb(26, 26, 31)' : 'rgb(77, 77, 77)') : '#fff';
        context.textBaseline = 'top';
        context.textAlign = w.centred ? 'center' : 'left';
        const left = w.centred ? x + bw / 2 : x + inset;
        lines.forEach((line, i) => context.fillText(line, left, top + i * lineHeight));
      }
      context.restore();
    }
  }

  function openStore() {
    return new Promise((resolve) => {
      const request = indexedDB.open('pelmora', 1);
      request.onupgradeneeded = () => request.result.createObjectStore('entries');
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => resolve(null);
    });
  }
  function readAll(database) {
    return new Promise((resolve) => {
      if (!database) return resolve([]);
      const entries = [];
      const cursor = database.transaction('entries').objectStore('entries').openCursor();
      cursor.onsuccess = () => {
        const c = cursor.result;
        if (!c) return resolve(entries);
        entries.push([String(c.key), String(c.value)]);
        c.continue();
      };
      cursor.onerror = () => resolve(entries);
    });
  }

  // The finger in the app's screen pixels, whose origin is the bottom left corner.
  function feedPointer(canvas) {
    const at = (event) => {
      const box = canvas.getBoundingClientRect();
      return [(event.clientX - box.left) * canvas.width / box.width,
              canvas.height - (event.clientY - box.top) * canvas.height / box.height];
    };
    let down = false;
    canvas.addEventListener('pointerdown', (e) => {
      down = true;
      canvas.setPointerCapture(e.pointerId);
      if (xr) hitTest(at(e), canvas);
      else module._pelmora_web_touch(0, ...at(e));
    });
    canvas.addEventListener('pointermove', (e) => { if (down && !(xr && xr.waiting)) module._pelmora_web_touch(1, ...at(e)); });
    const up = (e) => {
      if (!down) return;
      down = false;
      if (xr && xr.waiting) xr.waiting.up = at(e);
      else module._pelmora_web_touch(2, ...at(e));
    };
    canvas.addEventListener('pointerup', up);
    canvas.addEventListener('pointercancel', up);
    window.addEventListener('keydown', (e) => { if (e.key === 'Escape') module._pelmora_web_back(); });
  }

  // AR where the browser has it: WebXR's immersive-ar with hit-test, the page over the camera.
  async function offerXr() {
    if (!navigator.xr) return;
    const supported = await navigator.xr.isSessionSupported('immersive-ar').catch(() => false);
    if (!supported) return;
    const button = document.getElementById('ar');
    button.dataset.offered = 'yes';
    showArButtons();
    button.addEventListener('click', () => startXr().catch((e) => console.log('pelmora: no AR session: ' + e.message)));
  }
  async function startXr() {
    const overlay = document.body;
    const session = await navigator.xr.requestSession('immersive-ar', {
      requiredFeatures: ['hit-test'], optionalFeatures: ['dom-overlay'], domOverlay: { root: overlay } });
    const state = { session, world: await session.requestReferenceSpace('local'),
      viewer: await session.requestReferenceSpace('viewer'), fieldOfView: 60, waiting: null };
    // A frame is only given to a session with a layer to draw in; the camera's picture is the
    // browser's, the page's canvas lies over it.
    if (window.XRWebGLLayer && !session.isFake) {
      const gl = document.createElement('canvas').getContext('webgl2', { xrCompatible: true, alpha: true });
      session.updateRenderState({ baseLayer: new XRWebGLLayer(session, gl) });
      state.gl = gl;
    }
    session.addEventListener('end', () => {
      xr = null;
      document.documentElement.style.background = document.body.style.background = '';
      module._pelmora_web_xr_end();
    });
    xr = state;
    // The camera's picture shows through wherever the page draws nothing.
    document.documentElement.style.background = document.body.style.background = 'transparent';
    showArButtons();
    session.requestAnimationFrame(onXrFrame);
  }
  // The ray through a screen point (app pixels from the bottom left), in the viewer's space.
  function hitTest(point, canvas) {
    const focal = canvas.height / 2 / Math.tan(xr.fieldOfView * Math.PI / 360);
    const direction = { x: (point[0] - canvas.width / 2) / focal, y: (point[1] - canvas.height / 2) / focal, z: -1, w: 0 };
    const length = Math.hypot(direction.x, direction.y, direction.z);
    const ray = new XRRay({ x: 0, y: 0, z: 0, w: 1 },
      { x: direction.x / length, y: direction.y / length, z: direction.z / length, w: 0 });
    const touch = { point, source: null, up: null };
    xr.waiting = touch;
    xr.session.requestHitTestSource({ space: xr.viewer, offsetRay: ray }).then((source) => { touch.source = source; });
  }
  function onXrFrame(time, frame) {
    if (!xr) return;
    frame.session.requestAnimationFrame(onXrFrame);
    const pose = frame.getViewerPose(xr.world);
    if (!pose) return;
    const canvas = document.getElementById('screen');
    const p = pose.transform.position, o = pose.transform.orientation;
    xr.fieldOfView = 2 * Math.atan(1 / pose.views[0].projectionMatrix[5]) * 180 / Math.PI;
    module._pelmora_web_xr_frame(p.x, p.y, p.z, o.x, o.y, o.z, o.w, xr.fieldOfView, canvas.width, canvas.height);
    if (xr.gl) {
      const gl = xr.gl;
      gl.bindFramebuffer(gl.FRAMEBUFFER, frame.session.renderState.baseLayer.framebuffer);
      gl.clearColor(0, 0, 0, 0);
      gl.clear(gl.COLOR_BUFFER_BIT);
    }
    // The finger goes to the app with its hits, in the frame they came.
    const touch = xr.waiting;
    if (touch && touch.up && touch.delivered) {
      module._pelmora_web_touch(2, ...touch.up);
      xr.waiting = null;
    } else if (touch && touch.source && !touch.delivered) {
      const points = frame.getHitTestResults(touch.source).map((r) => r.getPose(xr.world).transform.position);
      touch.source.cancel();
      const ptr = module._malloc(Math.max(1, points.length) * 12);
      points.forEach((q, i) => module.HEAPF32.set([q.x, q.y, q.z], ptr / 4 + i * 3));
      module._pelmora_web_xr_touch(touch.point[0], touch.point[1], points.length, ptr);
      module._free(ptr);
      touch.delivered = true;
      page.hitTests++;
      if (!touch.up) xr.waiting = null;
    }
  }

  // Without AR, the visitor's own wall: a photo from the camera, hung in the room at the width
  // they give, as the desktop's --wall and --wall-width do.
  const words = {
    EN: { wall: 'My wall', width: 'How wide is the wall in the photo, in metres?', bad: 'That photo could not be used.',
          noReader: 'The QR reader could not be loaded. Scan again to retry.' },
    NL: { wall: 'Mijn muur', width: 'Hoe breed is de muur op de foto, in meters?', bad: 'Die foto kon niet worden gebruikt.',
          noReader: 'De QR-lezer kon niet worden geladen. Scan opnieuw om het nog eens te proberen.' },
  };
  function offerWallPhoto(language) {
    const said = words[language] || words.EN;
    const button = document.getElementById('wall'), input = document.getElementById('wall-photo');
    button.textContent = said.wall;
    button.dataset.offered = 'yes';
    showArButtons();
    button.addEventListener('click', () => input.click());
    input.addEventListener('change', async () => {
      const file = input.files[0];
      input.value = '';
      if (!file) return;
      const answer = prompt(said.width, '2.5');
      const metres = Number(String(answer || '').replace(',', '.'));
      if (!(metres > 0)) return;
      try {
        const header = pictureHeader(new Uint8Array(await file.slice(0, 65536).arrayBuffer()));
        const photo = await decode(file, header, 4096);
        const ptr = newBytes(module, photo.pixels.data);
        if (!module._pelmora_web_wall(ptr, photo.pixels.width, photo.pixels.height, metres)) page.toast(said.bad, false);
        else page.wallPhotos++;
      } catch (e) {
        page.toast(said.bad, false);
      }
    });
  }

  // The page's own buttons (AR, the wall photo) belong to the AR view, and only while there is
  // no XR session: elsewhere they would lie over the app's screens.
  let inArView = false;
  function showArButtons() {
    for (const id of ['ar', 'wall']) {
      const button = document.getElementById(id);
      button.style.display = button.dataset.offered && inArView && !xr ? 'block' : 'none';
    }
  }

  function refuse(text) {
    const panel = document.getElementById('refused');
    panel.textContent = text;
    panel.style.display = 'block';
  }

  // The page's settings: its own query (shop, language, loader) over the defaults: the shop the
  // page came from, the visitor's language, the keyless loader.
  function argumentsOf(location) {
    const query = new URLSearchParams(location.search);
    const args = ['--shop', query.get('shop') || location.origin,
                  '--language', (query.get('language') || (navigator.language || 'en')).toUpperCase().startsWith('NL') ? 'NL' : 'EN',
                  '--loader', query.get('loader') || 'woocommerce-store'];
    for (const secret of PelmoraEarly.secretsIn(query))
      args.push('--' + (secret.startsWith('consumer') ? 'account' : secret), 'given');
    if (query.has('id')) args.push('--link', location.href);
    return args;
  }

  async function start() {
    countCameras();
    if (navigator.mediaDevices) navigator.mediaDevices.addEventListener('devicechange', countCameras);
    // The stored entries are read while the program compiles.
    const stored = openStore().then(async (database) => { db = database; return readAll(database); });
    const print = (text) => {
      page.lines.push(text);
      page.times.push(performance.now());
      console.log(text);
      if (text.startsWith('pelmora: ')) refuse(text.substring(9));
      const scene = /^\[info\] Loading scene: (.*)$/.exec(text);
      if (scene) {
        inArView = scene[1] === 'Content';
        showArButtons();
      }
    };
    module = await PelmoraModule({ page, print, printErr: print, locateFile: (file) => file });
    const entries = await stored;
    for (const [key, json] of entries) withStrings(module, [key, json], (k, j) => module._pelmora_web_preload(k, j));
    feedPointer(document.getElementById('screen'));
    window.addEventListener('popstate', () => {
      if (new URLSearchParams(location.search).has('id'))
        withStrings(module, [location.href], (url) => module._pelmora_web_link(url));
    });
    const args = argumentsOf(location);
    page.language = args[args.indexOf('--language') + 1];
    page.exitCode = module.callMain(args);
    if (page.exitCode === 0 || page.exitCode === undefined) {
      offerWallPhoto(page.language);
      await offerXr();
    }
    page.started = true;
  }

  return { start, page };
})();
