// Camera log decoders (code value → scene light, 18 % grey = 0.18) and the input profiles.
// Above each decoder stands the published document its formula and constants come from.

/** A full-range code value read as a 10-bit legal-range signal (code 64 → 0, code 940 → 1). */
export function legal(v) {
  return (v * 1023 - 64) / 876;
}

/** Inverse of the first S-Log curve (scaled by S-Log2). The two thresholds differ on purpose. */
export function slog(y) {
  return y >= 0.0300012228519
    ? Math.pow(10, (y - 0.616596 - 0.03) / 0.432699) - 0.037584
    : (y - 0.030001222851889303) / 5;
}

// Branch points computed from their defining expressions.
const SLOG3_CUT = 171.2102946929 / 1023;
const NLOG_CUT = 452 / 1023;
const BMD5_CUT = 0.005 * 8.283605932402494 + 0.09246575342465753;
const APPLE_CUT = 47.28711236 * ((0.01 + 0.05641088) * (0.01 + 0.05641088));

// ARRI LogC4 constants.
const C4A = (Math.pow(2, 18) - 16) / 117.45;
const C4B = (1023 - 95) / 1023;
const C4C = 95 / 1023;
const C4S = (7 * Math.LN2 * Math.pow(2, 7 - (14 * C4C) / C4B)) / (C4A * C4B);
const C4T = (Math.pow(2, 14 * (-C4C / C4B) + 6) - 64) / C4A;

/** Log decoders by curve key, code value x (0..1) → scene light. */
export const LOG = {
  // Sony, "Technical Summary for S-Gamut3.Cine/S-Log3 and S-Gamut3/S-Log3"
  slog3: (x) => x >= SLOG3_CUT
    ? Math.pow(10, (x * 1023 - 420) / 261.5) * 0.19 - 0.01
    : ((x * 1023 - 95) * 0.01125) / (171.2102946929 - 95),
  // Sony, "S-Log2 Technical Summary" (the inverse of S-Log, scaled by 219/155, times 0.9)
  slog2: (x) => ((219 * slog(legal(x))) / 155) * 0.9,
  // Canon, "EOS C300 Mark II Input Transform" documents (Canon Log, reflection read × 0.9)
  clog: (x) => {
    const y = legal(x);
    const v = y < 0.0730597
      ? -(Math.pow(10, (0.0730597 - y) / 0.529136) - 1)
      : Math.pow(10, (y - 0.0730597) / 0.529136) - 1;
    return (v / 10.1596) * 0.9;
  },
  // Canon, "EOS C300 Mark II Input Transform" documents (Canon Log 2, reflection read × 0.9)
  clog2: (x) => {
    const y = legal(x);
    const v = y < 0.092864125
      ? -(Math.pow(10, (0.092864125 - y) / 0.24136077) - 1)
      : Math.pow(10, (y - 0.092864125) / 0.24136077) - 1;
    return (v / 87.099375) * 0.9;
  },
  // Canon, "EOS C300 Mark II Input Transform" documents (Canon Log 3: three branches, three offsets)
  clog3: (x) => {
    const y = legal(x);
    let v;
    if (y < 0.04076162) v = -(Math.pow(10, (0.07623209 - y) / 0.42889912) - 1) / 14.98325;
    else if (y <= 0.105357102) v = (y - 0.0730597) / 2.3069815;
    else v = (Math.pow(10, (y - 0.069886632) / 0.42889912) - 1) / 14.98325;
    return v * 0.9;
  },
  // Nikon, the published N-Log definition document
  nlog: (x) => {
    if (x < NLOG_CUT) {
      const t = (x * 1023) / 650;
      return t * t * t - 0.0075;
    }
    return Math.exp((x * 1023 - 619) / 150);
  },
  // Panasonic, "VARICAM V-Log/V-Gamut" reference manual
  vlog: (x) => x < 0.181
    ? (x - 0.125) / 5.6
    : Math.pow(10, (x - 0.598206) / 0.241514) - 0.00873,
  // Fujifilm, "F-Log Data Sheet"
  flog: (x) => x < 0.100537775223865
    ? (x - 0.092864) / 8.735631
    : Math.pow(10, (x - 0.790453) / 0.344676) / 0.555556 - 0.009468 / 0.555556,
  // Fujifilm, "F-Log2 Data Sheet"
  flog2: (x) => x < 0.100686685370811
    ? (x - 0.092864) / 8.799461
    : Math.pow(10, (x - 0.384316) / 0.245281) / 5.555556 - 0.064829 / 5.555556,
  // DJI, "White Paper on D-Log and D-Gamut of DJI Cinema Color System"
  dlog: (x) => x <= 0.14
    ? (x - 0.0929) / 6.025
    : (Math.pow(10, 3.89616 * x - 2.27752) - 0.0108) / 0.9892,
  // ARRI, "ALEXA Log C Curve – Usage in VFX" (LogC3 at EI 800)
  logc3: (x) => x > 0.149658
    ? (Math.pow(10, (x - 0.385537) / 0.247190) - 0.052272) / 5.555556
    : (x - 0.092809) / 5.367655,
  // ARRI, the published "ARRI LogC4 Logarithmic Color Space" definition
  logc4: (x) => x >= 0
    ? (Math.pow(2, (14 * (x - C4C)) / C4B + 6) - 64) / C4A
    : x * C4S + C4T,
  // RED, "White Paper on REDWideGamutRGB and Log3G10"
  log3g10: (x) => x < 0
    ? x / 15.1927 - 0.01
    : (Math.pow(10, x / 0.224282) - 1) / 155.975327 - 0.01,
  // Blackmagic Design, "Blackmagic Generation 5 Color Science" white paper
  bmdfilm5: (x) => x < BMD5_CUT
    ? (x - 0.09246575342465753) / 8.283605932402494
    : Math.exp((x - 0.5300133392291939) / 0.08692876065491224) - 0.005494072432257808,
  // GoPro Protune Flat, as GoPro gave it for the ACES OpenColorIO configurations
  protune: (x) => (Math.pow(113, x) - 1) / 112,
  // Apple, "Apple Log Profile" white paper
  applelog: (x) => x >= APPLE_CUT
    ? Math.pow(2, (x - 0.69336945) / 0.08550479) - 0.00964052
    : Math.sqrt(Math.max(0, x) / 47.28711236) - 0.05641088,
  // Leica, "L-Log Reference Manual"
  llog: (x) => x <= 0.138
    ? (x - 0.09) / 8
    : (Math.pow(10, (x - 0.6) / 0.27) - 0.0115) / 1.3,
  // Academy, S-2016-001 "ACEScct – A Quasi-Logarithmic Encoding of ACES Data"
  acescct: (x) => x <= 0.155251141552511
    ? (x - 0.0729055341958355) / 10.5402377416545
    : Math.pow(2, x * 17.52 - 9.72),
  // ITU-R BT.2100, Table 5: the HLG inverse OETF, scaled by 3.75
  hlg: (x) => {
    const v = x <= 0.5
      ? (x * x) / 3
      : (Math.exp((x - 0.55991073) / 0.17883277) + 0.28466892) / 12;
    return v * 3.75;
  },
};

/** Input profiles: groups in display order, rows [id, label, curve key or null, gamut key, short name]. */
export const INPUTS = [
  ["Sony", [
    ["sg3c", "S-Log3 · S-Gamut3.Cine", "slog3", "sgamut3cine", "SLog3-SGamut3Cine"],
    ["sg3", "S-Log3 · S-Gamut3", "slog3", "sgamut3", "SLog3-SGamut3"],
    ["slog2", "S-Log2 · S-Gamut", "slog2", "sgamut3", "SLog2-SGamut"],
    ["shlg", "HLG · Rec.2020 (Sony, iPhone, Pana)", "hlg", "rec2020", "HLG-Rec2020"],
  ]],
  ["Canon", [
    ["clog3", "Canon Log 3 · Cinema Gamut", "clog3", "cinemagamut", "CLog3-CinemaGamut"],
    ["clog3709", "Canon Log 3 · Rec.709 Gamut", "clog3", "rec709", "CLog3-Rec709"],
    ["clog2", "Canon Log 2 · Cinema Gamut", "clog2", "cinemagamut", "CLog2-CinemaGamut"],
    ["clog", "Canon Log · Cinema Gamut", "clog", "cinemagamut", "CLog-CinemaGamut"],
    ["clog709", "Canon Log · Rec.709 Gamut", "clog", "rec709", "CLog-Rec709"],
  ]],
  ["Nikon", [["nlog", "N-Log · Rec.2020", "nlog", "rec2020", "NLog-Rec2020"]]],
  ["Panasonic", [["vlog", "V-Log · V-Gamut", "vlog", "vgamut", "VLog-VGamut"]]],
  ["Fujifilm", [
    ["flog", "F-Log · F-Gamut", "flog", "rec2020", "FLog-FGamut"],
    ["flog2", "F-Log2 · F-Gamut", "flog2", "rec2020", "FLog2-FGamut"],
  ]],
  ["DJI", [["dlog", "D-Log · D-Gamut (Ronin 4D, Inspire, Mavic)", "dlog", "dgamut", "DLog-DGamut"]]],
  ["ARRI", [
    ["logc3", "LogC3 · ARRI Wide Gamut 3", "logc3", "awg3", "LogC3-AWG3"],
    ["logc4", "LogC4 · ARRI Wide Gamut 4", "logc4", "awg4", "LogC4-AWG4"],
  ]],
  ["RED", [["log3g10", "Log3G10 · REDWideGamutRGB", "log3g10", "redwg", "Log3G10-RWG"]]],
  ["Blackmagic", [["bmd5", "Blackmagic Film Gen 5 · Wide Gamut", "bmdfilm5", "bmdwg5", "BMDFilmGen5"]]],
  ["Apple", [["applelog", "Apple Log · Rec.2020 (iPhone 15 Pro und neuer)", "applelog", "rec2020", "AppleLog-Rec2020"]]],
  ["GoPro", [["protune", "Protune Flat · Protune Native", "protune", "protune", "Protune-Flat"]]],
  ["Leica", [["llog", "L-Log · Rec.2020", "llog", "rec2020", "LLog-Rec2020"]]],
  ["ACES", [["acescct", "ACEScct · AP1", "acescct", "ap1", "ACEScct"]]],
  ["Ohne Log", [["709", "Rec.709 (schon normal, nur Look)", null, "rec709", "Rec709"]]],
];

/** Input profile records by id: {id, name ("group label"), curve, gamut, short}. */
export const IN = {};
for (const [group, rows] of INPUTS) {
  for (const [id, label, curve, gamut, short] of rows) {
    IN[id] = { id, name: group + " " + label, curve, gamut, short };
  }
}
