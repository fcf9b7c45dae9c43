// The WebAssembly builds under node against kraum-headless: each battle of
// the table runs through kraum-headless, the page's build and the build for
// unwatched battles with the same command line, and standard output,
// standard error and exit status must be the same, byte for byte.
//
//   node web/tests/battle_table.mjs SITE KRAUM_HEADLESS     (from the source folder)
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [site, headless] = process.argv.slice(2);
const { loadKraum } = await import(pathToFileURL(path.resolve(site, 'kraum.mjs')).href);
const kraum = await loadKraum(fs.readFileSync(path.join(site, 'kraum-wasm.wasm')),
  fs.readFileSync(path.join(site, 'kraum-wasm-batch.wasm')));

// A P-space warrior of the test's own: it keeps a count of the rounds it has
// seen in P-space cell 1 and bombs with a step that depends on it.
const COUNTER = `;redcode-94
;name Tally
;author kraum tests
        PIN    77
        LDP.AB #1, count
        ADD.AB #1, count
        STP.B  count, #1
count   DAT    #0, #0
loop    ADD.AB #2667, bomb
        MOV.I  bomb, @bomb
        JMP    loop
bomb    DAT    #0, #17
`;
// And a source with errors: the diagnostics and status 3 must agree too.
const BROKEN = `;redcode-94
;name Broken
        MOV    0, 1
        JMP    nowhere
        DAT    #1, #2, #3
`;
const inline = { 'tally.red': COUNTER, 'broken.red': BROKEN };

const sample = (name) => `warriors/${name}`;
const TABLE = [
  ['two samples, 50 rounds, fixed position', ['-r', '50', '-F', '1234', sample('paper.red'), sample('stone.red')]],
  ['listings, 3 rounds', ['-r', '3', '-F', '777', sample('scanner.red'), sample('imp.red')]],
  ['keyed positions', ['-b', '-r', '40', '-F', 'webkey', sample('vampire.red'), sample('clear.red')]],
  ['another key, permutated', ['-b', '-r', '60', '-P', '-F', 'k2', sample('twin.red'), sample('spiral.red')]],
  ['fixed series', ['-b', '-r', '30', '-f', sample('abacus.red'), sample('oldguard.red')]],
  ['odd core, cycles, processes, length, distance', ['-b', '-r', '25', '-s', '3001', '-c', '7777', '-p', '97', '-l', '61', '-d', '333', '-F', '555', sample('quartet.red'), sample('paper.red')]],
  ['small core, P-space size', ['-b', '-r', '40', '-s', '800', '-c', '8000', '-p', '80', '-l', '20', '-S', '7', '-F', '200', 'tally.red', sample('stone.red')]],
  ['P-space warriors', ['-b', '-r', '80', '-F', '3000', sample('switcher.red'), 'tally.red']],
  ['P-space warrior against itself (shared PIN)', ['-b', '-r', '20', '-F', '4000', 'tally.red', 'tally.red']],
  ['3-warrior melee', ['-b', '-r', '30', '-F', '900', sample('paper.red'), sample('stone.red'), sample('scanner.red')]],
  ['4-warrior melee, keyed, sorted, score formula', ['-b', '-o', '-r', '20', '-F', 'melee', '-=', 'W*W', sample('imp.red'), sample('twin.red'), sample('clear.red'), sample('vampire.red')]],
  // kraum-headless draws nothing whatever -v says; the build for the page
  // draws every event: the counts must not depend on it.
  ['core view drawn at full detail', ['-b', '-v', '4', '-r', '20', '-F', '321', sample('vampire.red'), sample('twin.red')]],
  ['KotH output', ['-k', '-r', '20', '-F', '2500', sample('switcher.red'), sample('scanner.red')]],
  ['ICWS 88 rules', ['-b', '-8', '-r', '10', '-F', '1500', sample('imp.red'), sample('stone.red')]],
  ['assemble only', ['-A', sample('vampire.red')]],
  ['assembly errors', ['-r', '5', 'broken.red', sample('imp.red')]],
  ['a bad option', ['-r', 'x', sample('imp.red')]],
];

const files = (args) => args.filter((a) => a.endsWith('.red'));
const source = (name) => inline[name] ?? fs.readFileSync(name, 'utf8');

function runNative(args) {
  const dir = fs.mkdtempSync('/tmp/kraum-web-table-');
  for (const name of Object.keys(inline)) fs.writeFileSync(path.join(dir, name), inline[name]);
  fs.symlinkSync(path.resolve('warriors'), path.join(dir, 'warriors'));
  try {
    const stdout = execFileSync(path.resolve(headless), args, {
      cwd: dir, env: { ...process.env, KRAUM_THREADS: '1' }, stdio: ['ignore', 'pipe', 'pipe'],
    });
    return { status: 0, stdout: stdout.toString(), stderr: '' };
  } catch (error) {
    if (error.status === null) throw error;
    return { status: error.status, stdout: error.stdout.toString(), stderr: error.stderr.toString() };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

async function runWasm(args, build) {
  const warriors = [...new Set(files(args))].map((name) => ({ name, source: source(name) }));
  // With frames taken (rarely, here) the page's display draws what -v asks.
  const drawn = args.includes('-v');
  const battle = kraum.battle(warriors, {}, { commandLine: args, frameMs: drawn ? 1000 : 0, build });
  const { status, output, errors } = await battle.done;
  return { status, stdout: output, stderr: errors ? `${errors}\n` : '' };
}

let failures = 0;
for (const [what, args] of TABLE) {
  const native = runNative(args);
  for (const build of ['page', 'batch']) {
    const wasm = await runWasm(args, build);
    const same = native.status === wasm.status && native.stdout === wasm.stdout &&
      native.stderr === wasm.stderr;
    console.log(`${same ? 'ok  ' : 'FAIL'} ${build} build, ${what}: kraum-headless ${args.join(' ')}`);
    if (!same) {
      failures += 1;
      console.log(`  native: status ${native.status}\n${native.stdout}${native.stderr}`);
      console.log(`  wasm:   status ${wasm.status}\n${wasm.stdout}${wasm.stderr}`);
    }
  }
}
if (failures > 0) {
  console.log(`${failures} of ${2 * TABLE.length} runs differ`);
  process.exit(1);
}
