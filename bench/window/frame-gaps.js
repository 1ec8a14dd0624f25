// In the page (handed over as source text): the intervals between `count` animation frames in a
// row, in ms.
export function frameGaps(count) {
  return new Promise((resolve) => {
    const times = [];
    const frame = (t) => {
      times.push(t);
      if (times.length <= count) requestAnimationFrame(frame);
      else resolve(times.slice(1).map((x, i) => x - times[i]));
    };
    requestAnimationFrame(frame);
  });
}
