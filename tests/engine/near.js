// Shared assertion for floating-point results.
import assert from "node:assert/strict";

/** Asserts |actual − expected| ≤ tol. */
export function near(actual, expected, tol, what = "") {
  assert.ok(Math.abs(actual - expected) <= tol, `${what} ${actual} is not within ${tol} of ${expected}`);
}
