// The page as served: redirect, head, markup with its ids, texts and states at load, the
// manifest, and the files the page loads (fonts, logos, icons).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { ROOT } from '../support/browser.js';
import { startSession, PAGE } from './markup-support.js';

let session;
before(async () => { session = await startSession(); });
after(async () => { await session?.close(); });

/** Runs `fn` on the page's markup exactly as served, before any script has touched it. */
async function onServedMarkup(page, fn) {
  return page.evaluate(async ([src, url]) => {
    const html = await (await fetch(url)).text();
    const doc = new DOMParser().parseFromString(html, 'text/html');
    return new Function(`return (${src})`)()(doc);
  }, [fn.toString(), session.url + PAGE]);
}

test('the redirect page replaces itself with the page, leaving no history entry', async () => {
  const page = await session.open({ path: null });
  await page.goto('about:blank');
  await page.goto(`${session.url}/index.html`);
  await page.waitForURL(`${session.url}${PAGE}`);
  await page.waitForLoadState('load');
  await page.waitForLoadState('networkidle');
  assert.deepEqual(page.problems, []);
  assert.equal(await page.evaluate(() => history.length), 2);
  await page.goBack();
  assert.equal(page.url(), 'about:blank');

  const redirect = await fs.readFile(path.join(ROOT, 'index.html'), 'utf8');
  assert.match(redirect, /<meta charset="utf-8">/);
  assert.match(redirect, /<title>Nimbra LUT Generator<\/title>/);
  await page.close();
});

test('the page starts with no console error and no failed request', async () => {
  const page = await session.open();
  await page.waitForLoadState('networkidle');
  assert.deepEqual(page.problems, []);
  const faces = await page.evaluate(async () => Promise.all(['800 20px Benzin', '400 11px Benzin']
    .map(async (font) => (await document.fonts.load(font)).map((f) => `${f.family} ${f.weight} ${f.status}`))));
  assert.deepEqual(faces.map((f) => f[0]), ['Benzin 800 loaded', 'Benzin 400 loaded']);
  await page.close();
});

test('head: language, theme, metas in order, title and the nine style blocks', async () => {
  const page = await session.open();
  const head = await onServedMarkup(page, (doc) => ({
    lang: doc.documentElement.lang,
    theme: doc.documentElement.dataset.theme,
    first: doc.head.firstElementChild.outerHTML,
    robots: [...doc.head.querySelectorAll('meta[name=robots]')].map((m) => m.content),
    robotsAfterTheme: doc.querySelector('meta[name=theme-color] + meta[name=robots]') !== null,
    charset: doc.querySelector('meta[charset]').getAttribute('charset'),
    manifest: doc.querySelector('link[rel=manifest]').getAttribute('href'),
    icons: [...doc.querySelectorAll('link[rel=apple-touch-icon], link[rel=icon]')].map((l) => l.getAttribute('href')),
    metas: Object.fromEntries(['apple-mobile-web-app-title', 'application-name', 'apple-mobile-web-app-capable', 'theme-color', 'viewport']
      .map((n) => [n, doc.querySelector(`meta[name="${n}"]`).content])),
    title: doc.title,
    styles: [...doc.head.querySelectorAll('style')].map((s) => s.id || '(base)'),
  }));
  assert.equal(head.lang, 'de');
  assert.equal(head.theme, 'dark');
  assert.equal(head.first, '<meta name="robots" content="noindex, nofollow">');
  assert.deepEqual(head.robots, ['noindex, nofollow', 'noindex, nofollow']);
  assert.ok(head.robotsAfterTheme);
  assert.equal(head.charset, 'utf-8');
  assert.equal(head.manifest, 'manifest.webmanifest');
  assert.deepEqual(head.icons, ['../assets/appicons/lut-generator-180.png', '../assets/appicons/lut-generator-180.png']);
  assert.deepEqual(head.metas, {
    'apple-mobile-web-app-title': 'Nimbra LUT Generator',
    'application-name': 'Nimbra LUT Generator',
    'apple-mobile-web-app-capable': 'yes',
    'theme-color': '#1C1C1E',
    viewport: 'width=device-width, initial-scale=1, viewport-fit=cover',
  });
  assert.equal(head.title, 'Nimbra LUT Generator – LUT-Generator – Cadrelle');
  assert.deepEqual(head.styles,
    ['qv-common', '(base)', 'qv-theme', 'qv-resp', 'qv-common', 'qv-logo', 'zk-dark', 'zk-app', 'zk-lut2']);
  await page.close();
});

test('markup: texts, ids and states at load, in document order', async () => {
  const page = await session.open();
  const m = await onServedMarkup(page, (doc) => {
    const text = (sel) => doc.querySelector(sel).textContent.replace(/\s+/g, ' ').trim();
    const attrs = (sel, ...names) => names.map((n) => doc.querySelector(sel).getAttribute(n));
    return {
      order: [...doc.body.querySelectorAll('[id]')].map((e) => e.id),
      bodyOrder: [...doc.body.children].map((e) => e.tagName.toLowerCase() + (e.className ? '.' + e.className : '')),
      back: [text('.qv-back a'), attrs('.qv-back a', 'href')[0]],
      dots: doc.querySelectorAll('.zk-tb .l[aria-hidden=true] i').length,
      tbLogo: attrs('.zk-tb a.qv-logo.zk-logo', 'target', 'rel', 'aria-label', 'title', 'href'),
      tbFaces: [...doc.querySelectorAll('.zk-tb .flip img')].map((i) => [i.className, i.getAttribute('src'), i.alt]),
      title: [text('.zk-tb b'), doc.querySelector('.zk-tb b span').style.color],
      brand: [...doc.querySelectorAll('header .brand .flip img')].map((i) => [i.className, i.getAttribute('src'), i.alt, i.width, i.height]),
      brandLink: attrs('header .brand a.qv-logo', 'href', 'aria-label'),
      h1: text('h1'),
      lead: text('header p.lead'),
      h2: [...doc.querySelectorAll('section h2')].map((h) => [h.querySelector('.n').textContent, h.lastChild.textContent]),
      labels: [...doc.querySelectorAll('label.l')].map((l) => [l.htmlFor, l.textContent]),
      selects: ['prof', 'out'].map((id) => doc.getElementById(id).children.length),
      tags: [text('#dRef .tag'), text('#dSrc .tag')],
      zoneTexts: [text('#dRef .t'), text('#dSrc .t'), text('#dRef .t b'), text('#dSrc .t b')],
      clear: [...doc.querySelectorAll('.drop .x')].map((b) => [b.getAttribute('aria-label'), b.textContent]),
      addref: [text('#dRef .addref'), doc.querySelectorAll('#dSrc .addref').length],
      files: [...doc.querySelectorAll('.drop input')].map((i) => [i.type, i.accept, i.multiple]),
      demo: [text('#demo'), doc.getElementById('demo').className],
      cmp: ['cmp', 'clip', 'bar', 'knob', 'empty'].every((id) => doc.getElementById(id).className === id),
      knob: text('#knob'),
      labs: [doc.getElementById('labA').className, text('#labA'), doc.getElementById('labB').className, text('#labB')],
      empty: doc.getElementById('empty').innerHTML,
      seg: [...doc.querySelectorAll('#seg button')].map((b) => [b.dataset.v, b.textContent, b.className]),
      tabs: [doc.getElementById('tabs').className, doc.getElementById('tabs').getAttribute('role'),
        ...[...doc.querySelectorAll('#tabs button')].map((b) => [b.dataset.t, b.textContent, b.className])],
      reset: [text('#reset'), doc.getElementById('reset').className],
      sliders: [doc.getElementById('sliders').className, doc.getElementById('sliders').children.length],
      hints: [...doc.querySelectorAll('p.hint')].map((p) => p.style.margin),
      name: attrs('#name', 'type', 'placeholder'),
      size: [doc.getElementById('size').value, ...[...doc.querySelectorAll('#size option')].map((o) => [o.value, o.textContent])],
      dl: [doc.getElementById('dl').className, doc.getElementById('dl').disabled, text('#dl'), doc.getElementById('dl').parentElement.className,
        doc.getElementById('dl').parentElement.children.length],
      msg: [doc.getElementById('msg').className, doc.getElementById('msg').textContent],
      info: [text('.info > b'), ...[...doc.querySelectorAll('.info ol li')].map((li) => li.textContent)],
      footer: [doc.querySelector('.zk-ft img').getAttribute('src'), doc.querySelector('.zk-ft img').alt,
        ...[...doc.querySelectorAll('.zk-ft span')].map((s) => s.textContent)],
      wa: attrs('a.qv-wa', 'target', 'rel', 'aria-label'),
      waSvg: attrs('a.qv-wa svg', 'viewBox', 'aria-hidden').concat(doc.querySelectorAll('a.qv-wa svg path').length,
        doc.querySelector('a.qv-wa svg path').getAttribute('fill')),
      scripts: [...doc.body.querySelectorAll('script')].map((s) => [s.id, s.type, s.getAttribute('src'), s.defer]),
      untyped: [...doc.querySelectorAll('button')].filter((b) => b.getAttribute('type') !== 'button').length,
    };
  });

  assert.deepEqual(m.order, ['prof', 'out', 'dRef', 'dSrc', 'demo', 'cmp', 'cvA', 'clip', 'cvB', 'bar', 'knob', 'labA',
    'labB', 'empty', 'seg', 'tabs', 'reset', 'sliders', 'name', 'size', 'dl', 'msg', 'fcp3', 'qv-logo-js']);
  assert.deepEqual(m.bodyOrder, ['nav.qv-back', 'div.wrap', 'script', 'a.qv-wa', 'script', 'script', 'script']);
  assert.deepEqual(m.back, ['←wendelgrund', '../index.html']);
  assert.equal(m.dots, 3);
  assert.deepEqual(m.tbLogo.slice(0, 2), ['_blank', 'noopener']);
  assert.equal(m.tbLogo[2], m.tbLogo[3]);
  assert.equal(new URL(m.tbLogo[4]).host, m.tbLogo[2]);
  assert.deepEqual(m.tbFaces, [['face word', '../assets/logo-word-white.png', 'Cadrelle'], ['face mark', '../assets/logo-mark-white.png', '']]);
  assert.deepEqual(m.title, ['Nimbra LUT Generator', 'rgb(180, 138, 247)']);
  assert.deepEqual(m.brand, [
    ['face word lt', '../assets/logo-word-dark.png', 'Cadrelle', 400, 81],
    ['face word ld', '../assets/logo-word-white.png', 'Cadrelle', 400, 81],
    ['face mark lt', '../assets/logo-mark-dark.png', '', 291, 64],
    ['face mark ld', '../assets/logo-mark-white.png', '', 291, 64],
  ]);
  assert.deepEqual(m.brandLink, ['../index.html', 'Cadrelle – Wendelgrund']);
  assert.equal(m.h1, 'Nimbra LUT Generator');
  assert.equal(m.lead, 'Referenzbild mit dem gewünschten Look rein, eigenes Standbild dazu, und du bekommst einen fertigen LUT für Final Cut Pro.');
  assert.deepEqual(m.h2, [['1', 'Material'], ['2', 'Bilder'], ['3', 'Vorschau'], ['4', 'LUT herunterladen']]);
  assert.deepEqual(m.labels, [['prof', 'Kamera / Log-Profil'], ['out', 'Ausgabe-Farbraum'], ['name', 'Name des Looks'], ['size', 'Genauigkeit']]);
  assert.deepEqual(m.selects, [0, 0]);
  assert.deepEqual(m.tags, ['Referenz · der Look', 'Dein Standbild · S-Log3']);
  assert.deepEqual(m.zoneTexts, ['Referenzbildereins oder mehrere reinziehen oder antippen', 'Dein Standbildoptional, macht den LUT viel genauer', 'Referenzbilder', 'Dein Standbild']);
  assert.deepEqual(m.clear, [['Entfernen', '×'], ['Entfernen', '×']]);
  assert.deepEqual(m.addref, ['+ Weitere Referenz', 0]);
  assert.deepEqual(m.files, [['file', 'image/*', true], ['file', 'image/*', false]]);
  assert.deepEqual(m.demo, ['Beispielbilder laden', 'link']);
  assert.ok(m.cmp);
  assert.equal(m.knob, '‹ ›');
  assert.deepEqual(m.labs, ['lab a', 'Vorher · Log', 'lab b', 'Nachher · mit LUT']);
  assert.equal(m.empty, 'Lade ein Referenzbild und dein Standbild,<br>dann erscheint hier die Vorschau.');
  assert.deepEqual(m.seg, [['log', 'Vorher: Log', 'on'], ['base', 'Vorher: nur umgewandelt', ''], ['ref', 'Referenz', '']]);
  assert.deepEqual(m.tabs, ['seg tabs', 'tablist', ['look', 'Look', 'on'], ['licht', 'Licht', ''], ['farbe', 'Farbe', ''],
    ['hsl', 'HSL', ''], ['grading', 'Color Grading', '']]);
  assert.deepEqual(m.reset, ['Alles zurücksetzen', 'link']);
  assert.deepEqual(m.sliders, ['sliders', 0]);
  assert.deepEqual(m.hints, ['', '', '', '14px 0px 0px', '0px 0px 14px']);
  assert.deepEqual(m.name, ['text', 'z. B. Teal Orange Hochzeit']);
  assert.deepEqual(m.size, ['33', ['17', '17 Punkte (klein, Vorschau)'], ['33', '33 Punkte (Standard)'], ['65', '65 Punkte (fein, größere Datei)']]);
  assert.deepEqual(m.dl, ['btn mbtn', true, 'LUT als .cube herunterladen', 'magic', 1]);
  assert.deepEqual(m.msg, ['msg', '']);
  assert.deepEqual(m.info, ['So kommt der LUT in Final Cut Pro',
    'Im Effekte-Browser unter „Farbe“ den Effekt „Eigene LUT“ auf deinen Clip ziehen.',
    'Im Informationsfenster bei „LUT“ auf „Eigene LUT auswählen …“ klicken und die .cube-Datei wählen.', '']);
  assert.equal(m.footer[0], '../assets/logo-word-white.png');
  assert.equal(m.footer[1], '');
  assert.equal(m.footer[2], 'Version 1.0 · Web');
  assert.match(m.footer[3], /^© \d{4} Cadrelle\. Alle Rechte vorbehalten\.$/);
  assert.deepEqual(m.wa, ['_blank', 'noopener noreferrer', 'WhatsApp an Cadrelle']);
  assert.deepEqual(m.waSvg, ['0 0 24 24', 'true', 1, 'currentColor']);
  assert.deepEqual(m.scripts, [['', 'module', 'main.js', false], ['', 'module', null, false], ['qv-logo-js', 'module', null, false],
    ['', '', '../assets/qv-zoomhud.js', true]]);
  assert.equal(m.untyped, 0);
  await page.close();
});

test('the size select shows 33 points and the name field its placeholder once the page runs', async () => {
  const page = await session.open();
  const shown = await page.evaluate(() => {
    const size = document.getElementById('size');
    return [size.value, size.selectedOptions[0].textContent, document.getElementById('name').value,
      document.getElementById('dl').disabled, document.getElementById('msg').textContent];
  });
  assert.deepEqual(shown, ['33', '33 Punkte (Standard)', '', true, '']);
  await page.close();
});

test('manifest: members in their order', async () => {
  const text = await fs.readFile(path.join(ROOT, 'lut-generator/manifest.webmanifest'), 'utf8');
  const manifest = JSON.parse(text);
  assert.deepEqual(Object.keys(manifest),
    ['name', 'short_name', 'id', 'start_url', 'scope', 'display', 'background_color', 'theme_color', 'lang', 'description', 'icons']);
  assert.deepEqual(manifest, {
    name: 'Nimbra LUT Generator',
    short_name: 'LUT Generator',
    id: '/lut-generator/',
    start_url: './',
    scope: './',
    display: 'standalone',
    background_color: '#0d0d10',
    theme_color: '#1C1C1E',
    lang: 'de',
    description: 'Nimbra LUT Generator – Cadrelle',
    icons: [
      { src: '../assets/appicons/lut-generator-512.png', sizes: '512x512', type: 'image/png', purpose: 'any' },
      { src: '../assets/appicons/lut-generator-180.png', sizes: '180x180', type: 'image/png' },
    ],
  });
});

/** Width and height from a PNG's header. */
async function pngSize(rel) {
  const buf = await fs.readFile(path.join(ROOT, rel));
  assert.equal(buf.toString('latin1', 1, 4), 'PNG', rel);
  return [buf.readUInt32BE(16), buf.readUInt32BE(20)];
}

test('artwork files have their pixel sizes; the .ico holds every shell icon size', async () => {
  const sizes = [
    ['assets/logo-word-white.png', 400, 81], ['assets/logo-word-dark.png', 400, 81],
    ['assets/logo-mark-white.png', 291, 64], ['assets/logo-mark-dark.png', 291, 64],
    ['assets/appicons/lut-generator-180.png', 180, 180], ['assets/appicons/lut-generator-512.png', 512, 512],
    ...[16, 24, 32, 48, 64, 256].map((s) => [`shell/resources/icon/app-${s}.png`, s, s]),
  ];
  for (const [rel, w, h] of sizes) assert.deepEqual(await pngSize(rel), [w, h], rel);

  const ico = await fs.readFile(path.join(ROOT, 'shell/resources/icon/app.ico'));
  assert.deepEqual([ico.readUInt16LE(0), ico.readUInt16LE(2)], [0, 1]);
  const count = ico.readUInt16LE(4);
  const held = Array.from({ length: count }, (_, i) => ico[6 + 16 * i] || 256).sort((a, b) => a - b);
  assert.deepEqual(held, [16, 24, 32, 48, 64, 256]);
});

test('the inline font faces carry exactly the bytes of the font files', async () => {
  const html = await fs.readFile(path.join(ROOT, PAGE.slice(1)), 'utf8');
  const theme = html.match(/<style id="qv-theme">([\s\S]*?)<\/style>/)[1];
  const inline = [...theme.matchAll(/url\("data:font\/woff;base64,([^"]+)"\) format\("woff"\);font-weight:(\d+)/g)]
    .map(([, data, weight]) => [weight, data]);
  assert.deepEqual(inline.map(([w]) => w), ['800', '400']);
  for (const [weight, data] of inline) {
    const file = await fs.readFile(path.join(ROOT, `assets/benzin-${weight}.woff`));
    assert.equal(file.toString('latin1', 0, 4), 'wOFF');
    assert.ok(Buffer.from(data, 'base64').equals(file), `weight ${weight}`);
  }
  await fs.access(path.join(ROOT, 'assets/benzin-LICENSE.txt'));
});
