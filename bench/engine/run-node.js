// Engine benchmarks under Node: node bench/engine/run-node.js
import { runEngineBenchmarks } from "./engine-bench.js";

console.log("Node " + process.version);
runEngineBenchmarks(() => performance.now(), (line) => console.log(line));
