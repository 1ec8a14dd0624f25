// Colour spaces: the engine's scalar helpers, the gamut primaries and the 3 × 3 matrices
// that take linear RGB of any gamut to linear Rec.709 with a D65 white (Bradford adaptation).

/** a when v < a, b when v > b, otherwise v (a NaN passes unchanged). */
export function clamp(v, a, b) {
  return v < a ? a : v > b ? b : v;
}

/** Sign-preserving power: -((-x)^p) for negative x. */
export function spow(x, p) {
  return x < 0 ? -Math.pow(-x, p) : Math.pow(x, p);
}

// White points, CIE xy.
export const WD65 = [0.3127, 0.3290];
export const WD60 = [0.32168, 0.33767];
export const WDCI = [0.314, 0.351];

// Gamuts by key: xy of the red, green and blue primaries, then the white point.
export const PRIM = {
  rec709: [[0.64, 0.33], [0.30, 0.60], [0.15, 0.06], WD65],
  rec2020: [[0.708, 0.292], [0.170, 0.797], [0.131, 0.046], WD65],
  p3d65: [[0.680, 0.320], [0.265, 0.690], [0.150, 0.060], WD65],
  dcip3: [[0.680, 0.320], [0.265, 0.690], [0.150, 0.060], WDCI],
  sgamut3: [[0.730, 0.280], [0.140, 0.855], [0.100, -0.050], WD65],
  sgamut3cine: [[0.766, 0.275], [0.225, 0.800], [0.089, -0.087], WD65],
  cinemagamut: [[0.740, 0.270], [0.170, 1.140], [0.080, -0.100], WD65],
  vgamut: [[0.730, 0.280], [0.165, 0.840], [0.100, -0.030], WD65],
  awg3: [[0.6840, 0.3130], [0.2210, 0.8480], [0.0861, -0.1020], WD65],
  awg4: [[0.7347, 0.2653], [0.1424, 0.8576], [0.0991, -0.0308], WD65],
  redwg: [[0.780308, 0.304253], [0.121595, 1.493994], [0.095612, -0.084589], WD65],
  bmdwg5: [[0.7177, 0.3171], [0.2280, 0.8616], [0.1006, -0.0820], WD65],
  dgamut: [[0.71, 0.31], [0.21, 0.88], [0.09, -0.08], WD65],
  protune: [[0.698448, 0.193026], [0.329555, 1.024597], [0.108443, -0.034679], WD65],
  ap1: [[0.713, 0.293], [0.165, 0.830], [0.128, 0.044], WD60],
};

// Bradford cone-response matrix.
export const BFD = [
  [0.8951, 0.2664, -0.1614],
  [-0.7502, 1.7135, 0.0367],
  [0.0389, -0.0685, 1.0296],
];

/** Inverse of a 3 × 3 matrix by cofactors. */
export function inv3(m) {
  const [[a, b, c], [d, e, f], [g, h, i]] = m;
  const A = e * i - f * h, B = f * g - d * i, C = d * h - e * g;
  const det = a * A + b * B + c * C;
  return [
    [A / det, (c * h - b * i) / det, (b * f - c * e) / det],
    [B / det, (a * i - c * g) / det, (c * d - a * f) / det],
    [C / det, (b * g - a * h) / det, (a * e - b * d) / det],
  ];
}

/** Matrix product a · b. */
export function mul3(a, b) {
  const r = [[0, 0, 0], [0, 0, 0], [0, 0, 0]];
  for (let i = 0; i < 3; i++) {
    for (let j = 0; j < 3; j++) {
      r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    }
  }
  return r;
}

/** XYZ of a chromaticity, with Y = 1. */
export function xyz(x, y) {
  return [x / y, 1, (1 - x - y) / y];
}

/** Linear RGB of a gamut to XYZ, RGB (1, 1, 1) mapping to its white with Y = 1. */
export function toXYZ(p) {
  const cols = [xyz(...p[0]), xyz(...p[1]), xyz(...p[2])];
  const T = [0, 1, 2].map((r) => [cols[0][r], cols[1][r], cols[2][r]]);
  const W = xyz(...p[3]);
  const Ti = inv3(T);
  const S = Ti.map((row) => row[0] * W[0] + row[1] * W[1] + row[2] * W[2]);
  return T.map((row) => [row[0] * S[0], row[1] * S[1], row[2] * S[2]]);
}

/** Bradford adaptation XYZ → XYZ from white ws to white wd (identity for equal whites). */
export function adapt(ws, wd) {
  if (ws[0] === wd[0] && ws[1] === wd[1]) return [[1, 0, 0], [0, 1, 0], [0, 0, 1]];
  const cone = (w) => {
    const [X, , Z] = xyz(w[0], w[1]);
    return BFD.map((r) => r[0] * X + r[1] + r[2] * Z);
  };
  const s = cone(ws), d = cone(wd);
  const scaled = BFD.map((row, i) => row.map((v) => (d[i] / s[i]) * v));
  return mul3(inv3(BFD), scaled);
}

// CIE XYZ to linear Rec.709.
export const XYZ_709 = inv3(toXYZ(PRIM.rec709));

/** Linear RGB of gamut g to linear Rec.709 (D65); built anew on every call. */
export function to709(g) {
  const p = PRIM[g];
  return mul3(XYZ_709, mul3(adapt(p[3], WD65), toXYZ(p)));
}

/** Linear Rec.709 to linear RGB of gamut g. */
export function from709(g) {
  return inv3(to709(g));
}
