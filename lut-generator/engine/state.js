// Snapshots of everything the pipeline reads: the selection (profile and output; the gamut
// matrices are rebuilt from it whenever a snapshot is installed), the slider values and the
// analysis results. A snapshot is plain data, so it can be handed to a worker in one message;
// installing it there makes the same engine functions compute exactly what the page would.
import { P, setProfiles } from "./outputs.js";
import { V } from "./adjust.js";
import { getAnalysis, setAnalysis } from "./statistics.js";

/** The pipeline's current state: { prof, out, values, refStats, srcStats, curve }. */
export function takeSnapshot() {
  const { refStats, srcStats, curve } = getAnalysis();
  return { prof: P.prof, out: P.out, values: { ...V }, refStats, srcStats, curve };
}

/** Makes snapshot s the pipeline's state; the gamut matrices are rebuilt from its selection. */
export function useSnapshot(s) {
  P.prof = s.prof;
  P.out = s.out;
  Object.assign(V, s.values);
  setAnalysis(s.refStats, s.srcStats, s.curve);
  setProfiles();
}

/** Runs fn with snapshot s installed and puts the state of before the call back afterwards. */
export function withSnapshot(s, fn) {
  const live = takeSnapshot();
  useSnapshot(s);
  try {
    return fn();
  } finally {
    useSnapshot(live);
  }
}
