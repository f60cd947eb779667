'use strict';
// A phone's WebXR of our own, for the tests: headless Chromium has navigator.xr but no device
// for immersive-ar. It offers a session with hit-test, a viewer standing at 1.6 m looking along
// -z with 60 degrees vertically, one wall facing it, and hit-test results for a ray from the
// viewer. Installed before the page's own scripts; window.fakeXr tells what the page asked.
(() => {
  const settings = Object.assign({ wallDistance: 2.5, wallWidth: 5, wallHeight: 2.7, eyeHeight: 1.6 },
    window.fakeXrSettings || {});
  const asked = { sessions: [], hitTestSources: 0 };
  const viewer = { position: { x: 0, y: settings.eyeHeight, z: 0, w: 1 }, orientation: { x: 0, y: 0, z: 0, w: 1 } };
  const f = 1 / Math.tan(Math.PI / 6);
  const projection = new Float32Array([f * 1920 / 1080, 0, 0, 0, 0, f, 0, 0, 0, 0, -1, -1, 0, 0, -0.2, 0]);

  // Where a ray of the viewer's space meets the wall, in the world; none past its edges.
  function hitWall(ray) {
    const o = { x: viewer.position.x + ray.origin.x, y: viewer.position.y + ray.origin.y, z: ray.origin.z };
    const d = ray.direction;
    if (d.z >= 0) return null;
    const t = (-settings.wallDistance - o.z) / d.z;
    const point = { x: o.x + t * d.x, y: o.y + t * d.y, z: -settings.wallDistance, w: 1 };
    if (Math.abs(point.x) > settings.wallWidth / 2 || point.y < 0 || point.y > settings.wallHeight) return null;
    return point;
  }

  class FakeSession extends EventTarget {
    constructor(init) {
      super();
      this.isFake = true;
      this.init = init;
      this.renderState = {};
      this.ended = false;
    }
    async requestReferenceSpace(type) { return { type }; }
    requestAnimationFrame(callback) {
      return window.requestAnimationFrame((time) => { if (!this.ended) callback(time, new FakeFrame(this)); });
    }
    async requestHitTestSource({ space, offsetRay }) {
      if (!space || space.type !== 'viewer') throw new Error('the fake answers rays of the viewer space');
      asked.hitTestSources++;
      return { ray: offsetRay, cancel() { this.cancelled = true; } };
    }
    updateRenderState(state) { Object.assign(this.renderState, state); }
    async end() { this.ended = true; this.dispatchEvent(new Event('end')); }
  }

  class FakeFrame {
    constructor(session) { this.session = session; }
    getViewerPose() { return { transform: viewer, views: [{ projectionMatrix: projection }] }; }
    getHitTestResults(source) {
      const point = hitWall(source.ray);
      return point ? [{ getPose: () => ({ transform: { position: point, orientation: { x: 0, y: 0, z: 0, w: 1 } } }) }] : [];
    }
  }

  class FakeRay {
    constructor(origin, direction) { this.origin = origin; this.direction = direction; }
  }

  Object.defineProperty(navigator, 'xr', { configurable: true, value: {
    async isSessionSupported(mode) { return mode === 'immersive-ar'; },
    async requestSession(mode, init) {
      if (mode !== 'immersive-ar') throw new Error('the fake offers immersive-ar alone');
      if (!(init.requiredFeatures || []).every((feature) => feature === 'hit-test')) throw new Error('unsupported feature');
      asked.sessions.push(init);
      return new FakeSession(init);
    },
  } });
  if (!window.XRRay) window.XRRay = FakeRay;
  window.fakeXr = { asked, settings };
})();
