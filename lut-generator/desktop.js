// Desktop page script. The shell injects it at the start of every document of the main frame,
// before the document's own scripts. It sends outside web addresses to the system's browser,
// routes hub requests of page scripts through the shell's zk_fetch command, and adapts pages
// made for the web to the desktop window (styles, window look, texts, turning logo).
// A classic script on purpose: it must run before any module of the page.
(function () {
  'use strict';

  // Once per document: a second run (a re-injection) leaves everything as the first one made it.
  if (window.__nimbraWin) return;
  window.__nimbraWin = 1;

  // The hub origin; the shell writes it in from the same constant its zk_fetch checks against.
  const ZK = '@NIMBRA_HUB_ORIGIN@';
  const MAKER_SITE = 'https://cadrelle.example.org/';
  const PLATFORM = 'Linux';
  const VERSION = '1.0.0';

  // Looked up at call time: without the bridge the call throws, and each caller decides what
  // that means (fetch falls back to the previous fetch, link opening gives up quietly).
  const inv = (c, a) => window.__NIMBRA_BRIDGE__.invoke(c, a);
  const wo = window.open;
  const of = window.fetch;

  /** The resolved address when it is an http(s) address outside the app, else null. */
  function ext(address) {
    let url;
    try {
      url = new URL(address, document.location.href);
    } catch (e) {
      return null;
    }
    if (url.protocol !== 'http:' && url.protocol !== 'https:') return null;
    const host = url.hostname;
    if (host === 'localhost' || host.endsWith('.localhost')) return null;
    return url.href;
  }

  /** Asks the shell to open the address in the system's browser; any failure is ignored. */
  function openExt(address) {
    try {
      Promise.resolve(inv('opener.open_url', { url: address })).catch(() => {});
    } catch (e) {
      // No bridge: the address is neither navigated to nor opened.
    }
  }

  const insideLogo = (target) => !!(target && target.closest && target.closest('.qvl'));

  // Link routing.
  window.open = function (address) {
    const outside = ext(address);
    if (outside !== null) {
      openExt(outside);
      return null;
    }
    return wo.apply(window, arguments);
  };

  document.addEventListener('click', (event) => {
    const target = event.target;
    const link = target && target.closest ? target.closest('a[href], area[href]') : null;
    if (!link || insideLogo(target)) return;
    const outside = ext(link.getAttribute('href'));
    if (outside === null || link.hasAttribute('download')) return;
    // A prevented default also keeps the URL opener's own click script from opening it again.
    event.preventDefault();
    openExt(outside);
  }, true);

  // Fetch routing: the app's own /api/ and /.netlify/ paths go to the hub through zk_fetch.
  const HUB_PATH = /^\/(api|\.netlify)\//;
  // Statuses whose responses never carry a body: such replies become responses without one.
  const NULL_BODY_STATUS = [101, 103, 204, 205, 304];

  function hubRecord(input, init) {
    const address = typeof input === 'string' ? input
      : input && input.url ? input.url : String(input);
    const url = new URL(address, document.location.href);
    // Same scheme, host and port as the document: also right for the app's own custom scheme.
    const own = url.protocol === document.location.protocol && url.host === document.location.host;
    if (!own || !HUB_PATH.test(url.pathname)) return null;
    const headers = {};
    try {
      new Headers((init && init.headers) || undefined).forEach((value, name) => { headers[name] = value; });
    } catch (e) {
      // Headers that cannot be read are sent as none.
    }
    return {
      url: ZK + url.pathname + url.search,
      method: String((init && init.method) || (input && input.method) || 'GET').toUpperCase(),
      body: init && typeof init.body === 'string' ? init.body : null,
      headers,
    };
  }

  function toResponse(reply) {
    const text = atob(reply.body || '');
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    const status = reply.status;
    return new Response(NULL_BODY_STATUS.includes(status) ? null : bytes, { status, headers: reply.headers });
  }

  window.fetch = function (input, init) {
    try {
      const record = hubRecord(input, init);
      // A failed call rejects with the command's failure text as it stands.
      if (record) return inv('zk_fetch', record).then(toResponse);
    } catch (e) {
      // Anything unexpected (no bridge included) leaves the request to the previous fetch.
    }
    return of.apply(this, arguments);
  };

  // Desktop restyling: hides the web site's chrome and flattens the page.
  const DESKTOP_CSS = `
.back,.qv-back,.qv-wa{display:none!important}
body{padding:0!important;background:#1C1C1E!important;background-image:none!important;display:block!important;min-height:100vh}
.win{width:100%!important;max-width:none!important;border-radius:0!important;box-shadow:none!important;min-height:100vh;display:flex!important;flex-direction:column}
.tb .l{display:none!important}
.win>.body{flex:1}
.qvl{cursor:pointer;display:inline-block;perspective:700px;line-height:0;vertical-align:middle}
.qvl .flip{display:grid;justify-items:start;align-items:center;transform-style:preserve-3d}
.qvl .face{grid-area:1/1;width:auto!important;max-width:none!important}
.qvl .face.mark{justify-self:center;opacity:0}
.qvl.qv-spin .flip{animation:qvspin .85s linear forwards}
.qvl.qv-spin .word{animation:qvhideA .85s linear forwards}
.qvl.qv-spin .mark{animation:qvshowA .85s linear forwards}
.qvl.qv-unspin .flip{animation:qvspinBack .85s linear forwards}
.qvl.qv-unspin .word{animation:qvshowB .85s linear forwards}
.qvl.qv-unspin .mark{animation:qvhideB .85s linear forwards}
@keyframes qvspin{from{transform:rotateY(0deg)}to{transform:rotateY(360deg)}}
@keyframes qvspinBack{from{transform:rotateY(360deg)}to{transform:rotateY(0deg)}}
@keyframes qvhideA{0%,24.9%{opacity:1}25%,100%{opacity:0}}
@keyframes qvshowA{0%,24.9%{opacity:0}25%,100%{opacity:1}}
@keyframes qvhideB{0%,74.9%{opacity:1}75%,100%{opacity:0}}
@keyframes qvshowB{0%,74.9%{opacity:0}75%,100%{opacity:1}}
`;

  // Text fixes, applied in this order to every text node, each on the result of the one before.
  const TEXT_FIXES = [
    [/Version 1\.0(\.[01])?(?![.\d])/g, `Version ${VERSION}`],
    [/(Version [0-9.]+) · (Web|Browser)\b/g, `$1 · ${PLATFORM}`],
    [/Webversion[.:]\s*/g, ''],
    [/ Die Mac-App [^.]*\./g, ''],
    [/in (diesem|deinem) Browser/g, 'auf diesem PC'],
    [/ im Browser/g, ' in der App'],
    [/ \(Internet oder Browser blockiert die Anfrage\)/g, ' (bitte Internet prüfen)'],
    [/ und Chrome oder Safari nutzen/g, ''],
    [new RegExp(`\u00b7 ${PLATFORM} \u00b7 macOS`, 'g'), `\u00b7 ${PLATFORM}`],
    [new RegExp(`\u00b7 macOS \u00b7 ${PLATFORM}`, 'g'), `\u00b7 ${PLATFORM}`],
    [/^(\s*)(Web|Browser|macOS) \u00b7 (\d+\.\d+(\.\d+)?)(\s*)$/, `$1${PLATFORM} \u00b7 ${VERSION}$5`],
    [/Browser-Version/g, `${PLATFORM}-Version`],
    // A whole sentence that mentions the Mac app, with the white space before it.
    [/\s*[^.!?\n]*Mac-App[^.!?\n]*[.!?]/g, ''],
  ];

  function fix(node) {
    const walker = document.createTreeWalker(node, NodeFilter.SHOW_TEXT);
    for (let text = walker.nextNode(); text; text = walker.nextNode()) {
      const before = text.nodeValue;
      const after = TEXT_FIXES.reduce((s, [pattern, replacement]) => s.replace(pattern, replacement), before);
      if (after !== before) text.nodeValue = after;
    }
  }

  const important = (el, props) => {
    for (const [name, value] of props) el.style.setProperty(name, value, 'important');
  };

  /** Hides title-bar window dots and squares off the card that holds them. */
  function chrome() {
    try {
      const body = document.body;
      const dots = [...body.querySelectorAll('*')].filter((el) =>
        getComputedStyle(el).backgroundColor === 'rgb(255, 95, 87)' && el.getBoundingClientRect().width <= 16);
      for (const dot of dots) {
        const group = dot.parentElement;
        if (group && group.children.length <= 4) important(group, [['display', 'none']]);
        for (let el = dot; el && el !== body; el = el.parentElement) {
          const style = getComputedStyle(el);
          const framed = parseFloat(style.borderTopLeftRadius) > 0 || style.boxShadow !== 'none';
          if (framed && el.getBoundingClientRect().width > 500) {
            important(el, [['border-radius', '0'], ['box-shadow', 'none'], ['max-width', 'none'],
              ['width', '100%'], ['margin', '0']]);
          }
        }
      }
      important(body, [['padding', '0'], ['margin', '0']]);
    } catch (e) {
      // The window look is a nicety; the rest of the desktop set-up goes on without it.
    }
  }

  /** The title bar's word logo, the first one that is visible near the top. */
  function wordLogo() {
    return [...document.images].find((img) => {
      if (img.closest('.qvl, .f, footer')) return false;
      const box = img.getBoundingClientRect();
      if (!(box.height > 0) || box.top >= 140) return false;
      const src = img.getAttribute('src') || '';
      return src.includes('logo-word-white') || (src.startsWith('data:image') && box.width > 3.5 * box.height);
    });
  }

  /** Wraps the word logo into a turning logo that shows the mark on its way round. */
  function logoSpin() {
    if (document.querySelector('.qvl')) return;
    const word = wordLogo();
    if (!word) return;
    const h = word.getBoundingClientRect().height || 14;
    const src = word.getAttribute('src') || '';

    const wrapper = document.createElement('span');
    wrapper.className = 'qvl';
    const flip = document.createElement('span');
    flip.className = 'flip';
    wrapper.appendChild(flip);
    const mark = document.createElement('img');
    mark.alt = '';
    mark.className = 'face mark';
    mark.style.height = `${0.72 * h}px`;
    mark.setAttribute('src', src.includes('logo-word-white')
      ? src.replace('logo-word-white', 'logo-mark-white') : '/assets/logo-mark-white.png');

    word.parentNode.insertBefore(wrapper, word);
    word.classList.add('face', 'word');
    word.style.height = `${h}px`;
    flip.append(word, mark);

    wrapper.addEventListener('pointerenter', () => {
      wrapper.classList.remove('qv-unspin');
      wrapper.classList.add('qv-spin');
    });
    wrapper.addEventListener('pointerleave', () => {
      if (!wrapper.classList.contains('qv-spin')) return;
      wrapper.classList.remove('qv-spin');
      void wrapper.offsetWidth; // restart: the turn back always begins afresh
      wrapper.classList.add('qv-unspin');
    });
  }

  function desktop() {
    const style = document.createElement('style');
    style.textContent = DESKTOP_CSS;
    document.head.appendChild(style);

    document.querySelectorAll('.chip.b').forEach((chip) => {
      if (chip.textContent.includes('Webversion')) chip.textContent = `${PLATFORM} · ${VERSION}`;
    });
    fix(document.body);
    new MutationObserver((records) => {
      for (const record of records) {
        for (const node of record.addedNodes) {
          if (node.nodeType === Node.ELEMENT_NODE) fix(node);
          else if (node.nodeType === Node.TEXT_NODE && node.parentNode) fix(node.parentNode);
        }
      }
    }).observe(document.body, { childList: true, subtree: true });

    chrome();
    setTimeout(chrome, 600);

    // The turning logo opens the maker's website, and nothing else acts on that click.
    document.addEventListener('click', (event) => {
      if (!insideLogo(event.target)) return;
      event.preventDefault();
      event.stopPropagation();
      openExt(MAKER_SITE);
    }, true);

    // One sound at a time: starting one audio or video pauses every other.
    document.addEventListener('play', (event) => {
      const started = event.target;
      if (!(started instanceof HTMLMediaElement)) return;
      document.querySelectorAll('audio, video').forEach((media) => {
        if (media !== started && !media.paused) media.pause();
      });
    }, true);

    // The logo may be added or become visible late: look again a few times and after clicks.
    logoSpin();
    setTimeout(logoSpin, 800);
    setTimeout(logoSpin, 2500);
    document.addEventListener('click', () => setTimeout(logoSpin, 300));
  }

  const startDesktop = () => {
    if (!window.__nimbraCanvasApp) desktop();
  };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', startDesktop, { once: true });
  else startDesktop();
})();
