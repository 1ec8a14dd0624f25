// Engine benchmarks under JavaScriptCore: jsc -m bench/engine/run-jsc.js
import { runEngineBenchmarks } from "./engine-bench.js";

print("JavaScriptCore");
runEngineBenchmarks(() => preciseTime() * 1000, (line) => print(line));
