// Segmented controls (the before-mode buttons and the tab bar): a click on or inside one of
// the bar's buttons marks exactly that button `on` and hands it on; clicks between buttons
// are ignored.
export function wireSegmented(bar, pick) {
  bar.addEventListener('click', (e) => {
    const b = e.target.closest('button');
    if (!b || !bar.contains(b)) return;
    for (const x of bar.querySelectorAll('button')) x.classList.toggle('on', x === b);
    pick(b);
  });
}
