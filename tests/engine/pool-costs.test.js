// The engine pool's estimates (plain functions, run here without a browser): where a job runs and
// how it is cut into pieces.
import { test } from "node:test";
import assert from "node:assert/strict";
import { measured, pageCost, worthThePool, pieceCount, splitByCost } from "../../lut-generator/pool-costs.js";

test("pieces cover every item once and share the cost evenly", () => {
  // Items whose cost grows along the list (the first entries a run of colours reads come early).
  const unitsBefore = (k) => ({ map: k, entry: Math.round(Math.sqrt(k) * 40) });
  for (const [count, pieces] of [[10, 3], [1000, 9], [5, 9], [1, 1], [73369, 36]]) {
    const bounds = splitByCost(count, pieces, unitsBefore);
    assert.equal(bounds[0], 0);
    assert.equal(bounds[bounds.length - 1], count);
    assert.ok(bounds.every((b, k) => k === 0 || b > bounds[k - 1]), `${count} in ${pieces}: rising bounds`);
    assert.ok(bounds.length - 1 <= pieces);
    if (count >= 100 * pieces) {
      const cost = (k) => pageCost(unitsBefore(bounds[k + 1])) - pageCost(unitsBefore(bounds[k]));
      const costs = bounds.slice(1).map((_, k) => cost(k));
      assert.ok(Math.max(...costs) <= 1.05 * Math.min(...costs), `${count} in ${pieces}: ${costs}`);
    }
  }
});

test("a job goes to the pool when sharing it pays for the round trip, and the pool is tried again", () => {
  for (let i = 0; i < 7; i++) measured("roundTrip", 2, 1);
  measured("map", 100, 100_000); // 1 µs per colour
  const small = { map: 1000 }, large = { map: 200_000 };
  assert.equal(worthThePool(small, 9), false, "1 ms of work stays on the page thread");
  assert.equal(worthThePool(large, 9), true, "200 ms of work goes to the pool");
  assert.equal(pieceCount(large, 9, 200_000), 36, "at most four pieces per helper");
  assert.equal(pieceCount(small, 9, 1000), 9, "at least one piece per helper");
  // Round trips measured while the machine was busy keep a mid-sized job on the page thread, but
  // not for good: one job in a while goes to the pool, so the round trip is measured again.
  measured("roundTrip", 1, 1);
  for (let i = 0; i < 4; i++) measured("roundTrip", 50, 1);
  const mid = { map: 20_000 };
  const routes = Array.from({ length: 16 }, () => worthThePool(mid, 9));
  assert.equal(routes.filter(Boolean).length, 4, "one in four");
});
