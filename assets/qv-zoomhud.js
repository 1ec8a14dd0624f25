// Zoom overlay: when the page zoom changes, shows the new level for a moment in a small pill
// at the top right. Only for fine pointers in windows wider than 900 px at load.
(function () {
  if (!matchMedia('(pointer:fine)').matches || !(window.innerWidth > 900)) return;

  var LV = [25, 33, 50, 63, 67, 75, 80, 85, 90, 100, 110, 115, 125, 150, 175, 200, 250, 300, 400, 500];
  var CSS = '.qv-zoomhud{position:fixed;z-index:100000;top:calc(14px + env(safe-area-inset-top));right:16px;' +
    'display:flex;align-items:center;gap:8px;padding:7px 12px 7px 10px;border-radius:999px;' +
    'background:rgba(24,24,24,.78);-webkit-backdrop-filter:saturate(180%) blur(16px);backdrop-filter:saturate(180%) blur(16px);' +
    'border:1px solid rgba(255,255,255,.12);color:#fff;font-family:"Benzin","Helvetica Neue",Helvetica,Arial,sans-serif;' +
    'font-size:11px;letter-spacing:.08em;line-height:1.2;pointer-events:none;opacity:0;transform:translateY(-6px);' +
    'transition:opacity .3s cubic-bezier(.22,.61,.36,1),transform .3s cubic-bezier(.22,.61,.36,1)}' +
    '.qv-zoomhud.on{opacity:1;transform:none}' +
    '.qv-zoomhud i{width:6px;height:6px;border-radius:50%;background:#8567ab}' +
    '.qv-zoomhud small{font-family:-apple-system,BlinkMacSystemFont,"Helvetica Neue",Arial,sans-serif;font-size:10px;' +
    'letter-spacing:.02em;color:rgba(255,255,255,.55)}' +
    '@media print{.qv-zoomhud{display:none!important}}';

  // The level nearest to outer/inner width in percent; a tie keeps 100 or else the lower level.
  // Multiplying first keeps whole-number ratios exact, so ties stay ties.
  function zoom() {
    var r = window.outerWidth * 100 / window.innerWidth;
    var best = 100;
    for (var i = 0; i < LV.length; i++) {
      if (Math.abs(LV[i] - r) < Math.abs(best - r)) best = LV[i];
    }
    return best;
  }

  function setUp() {
    if (document.querySelector('.qv-zoomhud')) return;
    var style = document.createElement('style');
    style.textContent = CSS;
    document.head.appendChild(style);
    var hud = document.createElement('div');
    hud.className = hud.id = 'qv-zoomhud';
    hud.setAttribute('aria-live', 'polite');
    hud.innerHTML = '<i></i><span></span><small></small>';
    document.body.appendChild(hud);
    var z = parseFloat(getComputedStyle(document.documentElement).zoom) || 1;
    if (z !== 1) hud.style.zoom = String(1 / z);

    var last = zoom();
    var timer = null;
    window.addEventListener('resize', function () {
      var level = zoom();
      if (level === last) return;
      last = level;
      hud.querySelector('span').textContent = level + ' %';
      hud.querySelector('small').textContent = level === 100 ? 'Standard' : level < 100 ? 'kleiner' : 'größer';
      hud.classList.add('on');
      clearTimeout(timer);
      timer = setTimeout(function () { hud.classList.remove('on'); }, 1800);
    });
  }

  if (document.body) setUp();
  else document.addEventListener('DOMContentLoaded', setUp);
})();
