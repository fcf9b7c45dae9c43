// Speed of the WebAssembly build under node beside native kraum-headless on
// one thread, for the same unwatched battle, runs taken in turn; prints the
// medians and their ratio, and the build's start-up (compile and instance).
//
//   node web/bench.mjs SITE KRAUM_HEADLESS [RUNS] [-- kraum-headless arguments]
// (from the source folder; the default battle is 2000 rounds of two samples)
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const argv = process.argv.slice(2);
const split = argv.indexOf('--');
const [site, headless, runsText] = split >= 0 ? argv.slice(0, split) : argv;
const args = split >= 0 ? argv.slice(split + 1)
  : ['-b', '-r', '2000', '-F', '1000', 'warriors/scanner.red', 'warriors/stone.red'];
const runs = Number(runsText || 5);

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// Start-up: importing the interface (and both runtimes), reading and
// compiling both builds, the first instance (the assembler's).
const startupStart = performance.now();
const { loadKraum } = await import(pathToFileURL(path.resolve(site, 'kraum.mjs')).href);
const bytes = fs.readFileSync(path.join(site, 'kraum-wasm.wasm'));
const kraum = await loadKraum(bytes, fs.readFileSync(path.join(site, 'kraum-wasm-batch.wasm')));
const startup = performance.now() - startupStart;

const warriors = [...new Set(args.filter((a) => a.endsWith('.red')))]
  .map((name) => ({ name, source: fs.readFileSync(name, 'utf8') }));

// From main's start to the program's end: the instance's own start-up left out.
async function wasmRun(commandLine, build) {
  const started = performance.now();
  const battle = kraum.battle(warriors, {}, { commandLine, build });
  const { output } = await battle.done;
  return { ms: battle.timing.exit - battle.timing.main, instance: battle.timing.main - started, output };
}

function nativeRun() {
  const start = performance.now();
  const output = execFileSync(path.resolve(headless), args, { env: { ...process.env, KRAUM_THREADS: '1' } });
  return { ms: performance.now() - start, output: output.toString() };
}

const pageTimes = [];
const wasmTimes = [];
const nativeTimes = [];
const instanceTimes = [];
let same = true;
for (let n = 0; n < runs; n += 1) {
  const native = nativeRun();
  nativeTimes.push(native.ms);
  const wasm = await wasmRun(args, 'batch');
  wasmTimes.push(wasm.ms);
  instanceTimes.push(wasm.instance);
  same &&= wasm.output === native.output;
  const page = await wasmRun(args, 'page');
  pageTimes.push(page.ms);
  same &&= page.output === native.output;
}
const nativeEmpty = [];
for (let n = 0; n < runs; n += 1) {
  const start = performance.now();
  execFileSync(path.resolve(headless), ['-r', '0', '-b', ...warriors.map((w) => w.name)]);
  nativeEmpty.push(performance.now() - start);
}
const nativeBattle = median(nativeTimes) - median(nativeEmpty);
const wasmBattle = median(wasmTimes);
console.log(`battle: kraum-headless ${args.join(' ')} (${runs} runs each, medians)`);
console.log(`native, one thread: ${nativeBattle.toFixed(1)} ms (process start ${median(nativeEmpty).toFixed(1)} ms taken off)`);
console.log(`wasm under node:    ${wasmBattle.toFixed(1)} ms (batch build; instance start ${median(instanceTimes).toFixed(1)} ms not counted)`);
console.log(`speed, wasm / native: ${(nativeBattle / wasmBattle).toFixed(2)}x`);
console.log(`the page's build (Asyncify): ${median(pageTimes).toFixed(1)} ms, ${(nativeBattle / median(pageTimes)).toFixed(2)}x`);
console.log(`start-up (import, read and compile both builds, first instance): ${startup.toFixed(1)} ms`);
console.log(`same output: ${same ? 'yes' : 'NO'}`);
