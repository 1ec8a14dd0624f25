// Purple spark glow around the download button: a soft stream rising along the button,
// livelier once it is enabled, and a burst from its centre on every click.

const MAX_AMBIENT = 26;
const BURST = 40;
const BX = 30; // the canvas reaches this far beyond the button on the left and right
const BY = 40; // and this far above and below it

const GLOW = '#B48AF7';
const GLOW_BLUR = 6; // a canvas shadow's blur, which counts buffer pixels whatever the transform
const GLOW_REACH = 12; // how far that blur reaches beyond a spark's edge (4 standard deviations)
const sprites = new Map();

/**
 * The glow of a spark of radius `r` at the device pixel ratio `dpr`, drawn once per tenth of a
 * pixel of radius and reused: the canvas's own shadow of a filled circle (the circle itself is
 * drawn outside the sprite, so only its shadow falls inside), centred in a square sprite.
 */
function glowSprite(r, dpr) {
  const key = Math.round(r * 10) + ':' + dpr;
  let sprite = sprites.get(key);
  if (!sprite) {
    const radius = (Math.round(r * 10) / 10) * dpr;
    const size = 2 * Math.ceil(radius + GLOW_REACH);
    sprite = document.createElement('canvas');
    sprite.width = size;
    sprite.height = size;
    const g = sprite.getContext('2d');
    g.shadowColor = GLOW;
    g.shadowBlur = GLOW_BLUR;
    g.shadowOffsetX = 2 * size;
    g.fillStyle = GLOW;
    g.beginPath();
    g.arc(size / 2 - 2 * size, size / 2, radius, 0, 2 * Math.PI);
    g.fill();
    sprites.set(key, sprite);
  }
  return sprite;
}

/** Installs the glow for `button`, whose parent is the particle wrapper. */
export function nimbraMagic(button) {
  const wrap = button.parentElement;
  const cv = document.createElement('canvas');
  wrap.insertBefore(cv, wrap.firstChild);
  const ctx = cv.getContext('2d');
  const Q = [];
  const reduce = matchMedia('(prefers-reduced-motion: reduce)').matches;
  const dpr = Math.min(window.devicePixelRatio || 1, 2);
  let W = 0;
  let H = 0;

  // The canvas is empty outside these boxes (device pixels: x, y, w, h): what the last frame drew.
  let drawn = [];

  function size() {
    const box = cv.getBoundingClientRect();
    W = box.width;
    H = box.height;
    cv.width = W * dpr;
    cv.height = H * dpr;
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    drawn = [];
  }
  size();
  addEventListener('resize', size);
  if (window.ResizeObserver) new ResizeObserver(size).observe(wrap);

  function spark(burst) {
    const u = Math.random;
    if (burst) {
      const a = 2 * Math.PI * u();
      const s = 1.5 + 3.5 * u();
      return { x: W / 2, y: H / 2, vx: Math.cos(a) * s, vy: Math.sin(a) * s - 1,
        l: 1, d: 0.018 + 0.02 * u(), r: 1 + 1.8 * u() };
    }
    const bw = W - 2 * BX;
    const bh = H - 2 * BY;
    return { x: BX + u() * bw, y: BY + bh - 4, vx: (u() - 0.5) * 0.25, vy: -0.25 - 0.55 * u(),
      l: 1, d: 0.006 + 0.01 * u(), r: 0.6 + 1.2 * u() };
  }

  button.addEventListener('click', () => {
    if (reduce) return;
    for (let i = 0; i < BURST; i++) Q.push(spark(true));
  });

  if (reduce) return;

  // The loop rests while the canvas cannot be seen (scrolled out of view; a hidden window gets
  // no animation frames at all) and goes on from the same sparks once it can.
  let visible = true;
  let scheduled = false;
  function next() {
    if (!visible || scheduled) return;
    scheduled = true;
    requestAnimationFrame(loop);
  }

  // One frame: clear what the last frame drew, move every spark and draw it: its glow from the
  // sprite of its radius, then its core in one of the two colours.
  function loop() {
    scheduled = false;
    if (!visible) return; // asked for before the canvas left the view
    for (const [x, y, w, h] of drawn) ctx.clearRect(x / dpr, y / dpr, w / dpr, h / dpr);
    drawn = [];
    if (Q.length < MAX_AMBIENT && Math.random() < (button.disabled ? 0.12 : 0.3)) Q.push(spark(false));
    for (let i = Q.length - 1; i >= 0; i--) {
      const p = Q[i];
      p.x += p.vx;
      p.y += p.vy;
      if (p.r > 1.5) p.vy += 0.03; // larger sparks sink back
      p.l -= p.d;
      if (p.l <= 0) {
        Q.splice(i, 1);
        continue;
      }
      ctx.globalAlpha = p.l * 0.9;
      const glow = glowSprite(p.r, dpr);
      const gx = p.x * dpr - glow.width / 2;
      const gy = p.y * dpr - glow.height / 2;
      ctx.drawImage(glow, gx / dpr, gy / dpr, glow.width / dpr, glow.height / dpr);
      drawn.push([Math.floor(gx), Math.floor(gy), glow.width + 2, glow.height + 2]);
      ctx.fillStyle = Math.random() < 0.5 ? '#D4B5FE' : '#B48AF7';
      ctx.beginPath();
      ctx.arc(p.x, p.y, p.r, 0, 2 * Math.PI);
      ctx.fill();
    }
    ctx.globalAlpha = 1;
    next();
  }

  if (window.IntersectionObserver) {
    new IntersectionObserver((entries) => {
      visible = entries[entries.length - 1].isIntersecting;
      next();
    }).observe(cv);
  }
  loop();
}
