// The colour engine: code values → working space → look → adjustments → output encoding
// → lattice → .cube. Every engine name is exported here.
export * from "./colour-spaces.js";
export * from "./decoders.js";
export * from "./outputs.js";
export * from "./working-space.js";
export * from "./oklab.js";
export * from "./statistics.js";
export * from "./adjust.js";
export * from "./look.js";
export * from "./lut.js";
export * from "./cube.js";
export * from "./state.js";
export * from "./pixel-paths.js";
export * from "./colour-index.js";
