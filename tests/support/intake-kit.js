// Page-side helpers for tests of the image intake: test files, choosing and dropping them on a
// zone, waiting until every image the page started to decode has settled, and the zones' state.
// installIntakeKit(page) defines them as window.kit inside the page.

function kitInPage() {
  const intake = import('/lut-generator/intake.js');
  const engine = import('/lut-generator/engine/index.js');

  // Counts the images the page decodes so that a test can wait until all have settled.
  let unsettled = 0;
  const Native = window.Image;
  window.Image = class extends Native {
    constructor(...args) {
      super(...args);
      unsettled++;
      const done = () => { unsettled--; };
      this.addEventListener('load', done, { once: true });
      this.addEventListener('error', done, { once: true });
    }
  };

  // Reduced copies of very large pictures are made after the load: count those too.
  const nativeBitmap = window.createImageBitmap;
  window.createImageBitmap = (...args) => {
    unsettled++;
    const p = nativeBitmap(...args);
    p.finally(() => { unsettled--; }).catch(() => {});
    return p;
  };

  const blobOf = (canvas, type, quality) => new Promise((r) => canvas.toBlob(r, type, quality));
  const frame = () => new Promise((r) => requestAnimationFrame(r));

  window.kit = {
    intake,
    engine,
    urlsMade: 0,

    /**
     * A picture file of w × h: a colour ramp, or with fine a pattern of one-pixel stripes and
     * detail that every resampling step changes; encoded as PNG unless told otherwise.
     */
    async file(w, h, { name = `pic-${w}x${h}.png`, type = 'image/png', encode = 'image/png', seed = 0, fine = false } = {}) {
      const c = document.createElement('canvas');
      c.width = w;
      c.height = h;
      const ctx = c.getContext('2d');
      const g = ctx.createLinearGradient(0, 0, w, h);
      g.addColorStop(0, `hsl(${seed * 47 % 360} 70% 20%)`);
      g.addColorStop(1, `hsl(${(seed * 47 + 150) % 360} 80% 75%)`);
      ctx.fillStyle = g;
      ctx.fillRect(0, 0, w, h);
      if (fine) {
        const tile = ctx.createImageData(512, 512);
        for (let y = 0, i = 0; y < 512; y++) {
          for (let x = 0; x < 512; x++, i += 4) {
            tile.data[i] = (x % 2) * 200 + (y * 7) % 55;
            tile.data[i + 1] = ((x + y) % 3) * 100;
            tile.data[i + 2] = (x * y) % 256;
            tile.data[i + 3] = 255;
          }
        }
        for (let y = 0; y < h; y += 512) for (let x = 0; x < w; x += 512) ctx.putImageData(tile, x, y);
      }
      const blob = await blobOf(c, encode, 0.9);
      return new File([blob], name, { type });
    },

    /** A file that no decoder takes. */
    junk(name = 'broken.png', type = 'image/png') {
      return new File([new Uint8Array([1, 2, 3, 4, 5, 6, 7, 8]), 'not a picture'], name, { type });
    },

    /** Sets the files of the zone's chooser and reports the choice, as the file dialog does. */
    choose(zoneId, files) {
      const input = document.querySelector(`#${zoneId} input[type=file]`);
      const dt = new DataTransfer();
      for (const f of files) dt.items.add(f);
      input.files = dt.files;
      input.dispatchEvent(new Event('change', { bubbles: true }));
      return input.value;
    },

    /** Drops the files on the zone. */
    drop(zoneId, files) {
      const dt = new DataTransfer();
      for (const f of files) dt.items.add(f);
      const zone = document.getElementById(zoneId);
      const ev = new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true });
      zone.dispatchEvent(ev);
      return ev.defaultPrevented;
    },

    /** Resolves once every started decode has settled and the resulting render has run. */
    async idle() {
      do {
        await new Promise((r) => setTimeout(r, 5));
      } while (unsettled > 0);
      await frame();
      await frame();
      await (await import('/lut-generator/preview.js')).previewIdle();
    },

    /** What a user can see of the zones, and the image state behind it. */
    async state() {
      const m = await intake;
      const { getAnalysis } = await engine;
      const a = getAnalysis();
      const ref = document.getElementById('dRef');
      const src = document.getElementById('dSrc');
      const grid = ref.querySelector(':scope > .refs');
      return {
        refs: m.REFS.length,
        ref: (m.REF ?? undefined) === m.REFS[0] ? Boolean(m.REF) : 'REF out of step',
        src: m.SRC ? [m.SRC.naturalWidth, m.SRC.naturalHeight] : null,
        refSizes: m.REFS.map((im) => [im.naturalWidth, im.naturalHeight]),
        refTag: ref.querySelector('.tag').textContent,
        srcTag: src.querySelector('.tag').textContent,
        refHas: ref.classList.contains('has'),
        srcHas: src.classList.contains('has'),
        srcImg: src.querySelector(':scope > img')?.getAttribute('src') ?? null,
        tiles: grid ? grid.querySelectorAll('.rf').length : 0,
        removeButtons: grid ? grid.querySelectorAll('.rf > button.rx').length : 0,
        gridN: grid ? grid.dataset.n : null,
        many: grid ? grid.classList.contains('many') : null,
        gridFirst: grid ? ref.firstElementChild === grid : null,
        dlDisabled: document.getElementById('dl').disabled,
        refStats: Boolean(a.refStats),
        srcStats: Boolean(a.srcStats),
        curve: Boolean(a.curve),
      };
    },
  };

  // Counts object URLs, so a test sees whether a file was taken at all.
  const createObjectURL = URL.createObjectURL.bind(URL);
  URL.createObjectURL = (obj) => {
    window.kit.urlsMade++;
    return createObjectURL(obj);
  };
}

/** Defines window.kit in the (already started) page. */
export async function installIntakeKit(page) {
  await page.evaluate(`(${kitInPage.toString()})()`);
}
