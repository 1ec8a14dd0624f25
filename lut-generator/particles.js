// Purple spark glow around the download button: a soft stream rising along the button,
// livelier once it is enabled, and a burst from its centre on every click.

const MAX_AMBIENT = 26;
const BURST = 40;
const BX = 30; // the canvas reaches this far beyond the button on the left and right
const BY = 40; // and this far above and below it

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

  function size() {
    const box = cv.getBoundingClientRect();
    W = box.width;
    H = box.height;
    cv.width = W * dpr;
    cv.height = H * dpr;
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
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

  function loop() {
    ctx.clearRect(0, 0, W, H);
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
      ctx.fillStyle = Math.random() < 0.5 ? '#D4B5FE' : '#B48AF7';
      ctx.shadowColor = '#B48AF7';
      ctx.shadowBlur = 6;
      ctx.beginPath();
      ctx.arc(p.x, p.y, p.r, 0, 2 * Math.PI);
      ctx.fill();
    }
    ctx.globalAlpha = 1;
    requestAnimationFrame(loop);
  }
  loop();
}
