'use strict';
// A stand-in for the browser's BarcodeDetector, which headless Chromium on Linux lacks, for the
// page's way with a browser that has one: it looks at the camera's frame it is given and, when
// a QR code's dark and light modules fill its middle (a code held up to the camera), reads the
// text the test put in window.fakeBarcodeText. What it saw is in window.fakeBarcode.
(() => {
  const seen = { frames: 0, codes: 0 };
  class FakeBarcodeDetector {
    constructor(options) { this.formats = (options || {}).formats || []; }
    static async getSupportedFormats() { return ['qr_code']; }
    async detect(source) {
      const width = source.videoWidth || source.width, height = source.videoHeight || source.height;
      if (!width || !height) return [];
      const canvas = new OffscreenCanvas(width, height);
      const context = canvas.getContext('2d');
      context.drawImage(source, 0, 0);
      const side = Math.min(width, height) / 2;
      const data = context.getImageData((width - side) / 2, (height - side) / 2, side, side).data;
      let dark = 0;
      for (let i = 0; i < data.length; i += 4) if (data[i] + data[i + 1] + data[i + 2] < 3 * 96) ++dark;
      seen.frames++;
      const share = dark / (data.length / 4);
      if (share < 0.25 || share > 0.75) return [];
      seen.codes++;
      return [{ rawValue: window.fakeBarcodeText, format: 'qr_code' }];
    }
  }
  window.BarcodeDetector = FakeBarcodeDetector;
  window.fakeBarcode = seen;
})();
