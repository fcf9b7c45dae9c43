// kraum's JavaScript interface, over the WebAssembly build (kraum-wasm.mjs and
// kraum-wasm.wasm beside this file). No threads: everything runs on the
// caller's thread (the page runs battles in a Web Worker).
//
//   const kraum = await loadKraum();                  // fetches and compiles the build
//   kraum.assemble(source, settings)                  // the warrior, or its diagnostics
//   const battle = kraum.battle(warriors, settings, hooks);
//   await battle.started;                             // the first pause, or the end
//   await battle.step(10); await battle.runRounds(1); await battle.run();
//   battle.state(); battle.cells(0, 10); battle.events(50);
//   (await battle.done).output                        // what kraum-headless prints
//
// (The exports are called directly: while a battle waits, the runtime's
// ccall would take every call for one that waits too.)
//
// A battle is the command line's program run in an instance of its own, with
// the command line commandLine(settings, files) gives; at a pause it waits in
// the debugger, whose commands battle.command(line) types.
import createKraumModule from './kraum-wasm.mjs';
import createKraumBatchModule from './kraum-wasm-batch.mjs';

// The settings a battle takes, with kraum-headless's defaults; each maps to
// one option of the command line.
export const DEFAULT_SETTINGS = Object.freeze({
  rounds: 1,          // -r
  coreSize: 8000,     // -s
  cycles: 80000,      // -c
  maxProcesses: 8000, // -p
  maxLength: 100,     // -l
  minDistance: null,  // -d (null: the default, max length)
  pspaceSize: null,   // -S (null: a 16th of the core)
  fixed: '',          // -F: the first position of warrior 2, or a key ('' none)
  fixedSeries: false, // -f
  permutate: false,   // -P
  icws88: false,      // -8
  sortResults: false, // -o
  koth: false,        // -k
  brief: true,        // -b
  detail: 3,          // -v: the core view's detail (0 draws nothing, 4 everything)
  debug: false,       // -e: start in the debugger
});

// The command line for settings and warrior file names (program name left out).
export function commandLine(settings, files) {
  const s = { ...DEFAULT_SETTINGS, ...settings };
  const args = [];
  const number = (flag, value) => {
    if (value !== null && value !== undefined && value !== '') args.push(flag, String(value));
  };
  number('-r', s.rounds);
  number('-s', s.coreSize);
  number('-c', s.cycles);
  number('-p', s.maxProcesses);
  number('-l', s.maxLength);
  number('-d', s.minDistance);
  number('-S', s.pspaceSize);
  if (s.fixed !== '' && s.fixed !== null && s.fixed !== undefined) args.push('-F', String(s.fixed));
  if (s.fixedSeries) args.push('-f');
  if (s.permutate) args.push('-P');
  if (s.icws88) args.push('-8');
  if (s.sortResults) args.push('-o');
  if (s.koth) args.push('-k');
  if (s.brief) args.push('-b');
  // Speed level 0 (the loop looks at the page every 31 cycles), zoom 0.
  number('-v', s.detail);
  if (s.debug) args.push('-e');
  return args.concat(files);
}

// Numbers of the lines diagnostics name ("... in line 5: ..."), in order.
export function diagnosticLine(text) {
  const match = /\bline (\d+)/.exec(text);
  return match ? Number(match[1]) : null;
}

// The program ends by exit(), which the runtime reports by throwing its
// ExitStatus through the promise that resumed it; that is no error here.
let exitStatusQuiet = false;
function quietExitStatus() {
  if (exitStatusQuiet) return;
  exitStatusQuiet = true;
  const isExit = (reason) => reason && reason.name === 'ExitStatus';
  if (typeof process === 'object' && typeof process.on === 'function') {
    process.on('unhandledRejection', (reason) => { if (!isExit(reason)) throw reason; });
  } else if (typeof self !== 'undefined' && self.addEventListener) {
    self.addEventListener('unhandledrejection', (event) => {
      if (isExit(event.reason)) event.preventDefault();
    });
  }
}

async function compile(wasm, file) {
  if (wasm instanceof WebAssembly.Module) return wasm;
  let bytes = wasm;
  if (bytes === undefined || bytes === true) {
    const response = await fetch(new URL(file, import.meta.url));
    if (!response.ok) throw new Error(`cannot load ${file}: ${response.status}`);
    bytes = await response.arrayBuffer();
  }
  return WebAssembly.compile(bytes);
}

// Compiles the page's build (kraum-wasm.wasm), and with batch the build for
// unwatched battles (kraum-wasm-batch.wasm): each from a WebAssembly.Module,
// bytes, or (undefined; true for batch) the file beside this one.
export async function loadKraum(wasm, batch) {
  quietExitStatus();
  const compiled = await compile(wasm, 'kraum-wasm.wasm');
  const batchCompiled = batch ? await compile(batch, 'kraum-wasm-batch.wasm') : null;
  const kraum = new Kraum(compiled, batchCompiled);
  kraum.assembler = await kraum.instance({});
  return kraum;
}

export class Kraum {
  constructor(compiled, batchCompiled = null) {
    this.compiled = compiled;
    this.batchCompiled = batchCompiled;
    this.assembler = null;
  }

  // A fresh instance of the page's build (or the batch build) with the given module fields.
  instance(fields, batch = false) {
    const compiled = batch ? this.batchCompiled : this.compiled;
    const factory = batch ? createKraumBatchModule : createKraumModule;
    return factory({
      print: () => {},
      printErr: () => {},
      ...fields,
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled));
        return {};
      },
    });
  }

  // Assembles source for a battle with settings (those the assembler's
  // predefined constants come from, and warriors: how many fight). Returns
  // {status, ok, name, author, length, start, pin, code, diagnostics}; each
  // diagnostic {text, line} as kraum-headless prints it.
  assemble(source, settings = {}) {
    const s = { ...DEFAULT_SETTINGS, ...settings };
    const m = this.assembler;
    const maxLength = Number(s.maxLength);
    const coreSize = Number(s.coreSize);
    const minDistance = s.minDistance === null || s.minDistance === '' ? maxLength : Number(s.minDistance);
    const pspace = s.pspaceSize === null || s.pspaceSize === '' ? Math.max(1, Math.floor(coreSize / 16))
      : Number(s.pspaceSize);
    const reply = m.ccall('kw_assemble', 'string',
      ['string', 'number', 'number', 'number', 'number', 'number', 'number', 'number', 'number'],
      [source, coreSize, maxLength, Number(s.maxProcesses), Number(s.cycles),
        Number(s.warriors || 2), pspace, minDistance, s.icws88 ? 1 : 0]);
    const result = JSON.parse(reply);
    result.ok = result.status === 0;
    result.diagnostics = result.diagnostics.map((text) => ({ text, line: diagnosticLine(text) }));
    return result;
  }

  // A battle of warriors ([{name, source}], name the file name) with
  // settings; hooks (all optional): onOutput(line) and onError(line) for the
  // program's standard output and error, onText(text, warrior) for the
  // debugger's output, onPrompt(prompt) when it waits for a line, onFrame()
  // when the running battle hands over a frame, onExit(status); and
  // commandLine, a whole command line to run instead of the one settings give;
  // build, 'page' or 'batch': the batch build (when loaded) plays a battle
  // that takes no frames and does not start in the debugger unless 'page' is
  // asked for; its debugger finds its input at an end, as on a closed console.
  battle(warriors, settings = {}, hooks = {}) {
    return new Battle(this, warriors, settings, hooks);
  }
}

// Zero-delay turn of the event loop (setTimeout would wait 4 ms once nested).
function nextTurn() {
  if (typeof MessageChannel === 'undefined') return new Promise((resolve) => setTimeout(resolve, 0));
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => { channel.port1.close(); resolve(); };
    channel.port2.postMessage(0);
  });
}

export class Battle {
  constructor(kraum, warriors, settings, hooks) {
    this.hooks = hooks;
    this.settings = { ...DEFAULT_SETTINGS, ...settings };
    this.files = warriors.map((w) => w.name);
    this.args = hooks.commandLine ?? commandLine(this.settings, this.files);
    this.output = [];      // standard output, line by line
    this.errors = [];      // standard error
    this.text = '';        // debugger output since the last command
    this.waiting = null;   // resolves the debugger's pending line
    this.queued = [];      // lines typed before the debugger asked
    this.commandDone = null;
    this.status = null;
    this.exited = false;
    this.abandoned = false;
    this.frameMs = hooks.frameMs ?? 0;
    this.cyclesPerFrame = hooks.cyclesPerFrame ?? 0;
    this.frameDelay = hooks.frameDelay ?? 0;
    let resolveDone;
    this.done = new Promise((resolve) => { resolveDone = resolve; });
    let resolveStarted;
    this.started = new Promise((resolve) => { resolveStarted = resolve; });
    this.finish = (status) => {
      if (this.exited) return;
      this.exited = true;
      this.status = status;
      this.timing.exit = performance.now();
      hooks.onExit?.(status);
      resolveStarted();
      this.settle();
      resolveDone({ status, output: this.outputText(), errors: this.errors.join('\n') });
    };
    this.module = null;
    const batch = kraum.batchCompiled !== null && hooks.build !== 'page' &&
      (hooks.build === 'batch' || (!this.frameMs && !this.settings.debug));
    this.build = batch ? 'batch' : 'page';
    // When main started and the program ended (performance.now()), for the benchmark.
    this.timing = { main: null, exit: null };
    this.ready = kraum.instance({
      print: (line) => { this.output.push(line); hooks.onOutput?.(line); },
      printErr: (line) => { this.errors.push(line); hooks.onError?.(line); },
      onExit: (status) => this.finish(status),
      kraumWrite: (text, warrior) => { this.text += text; hooks.onText?.(text, warrior); },
      kraumReadLine: (prompt) => new Promise((resolve) => {
        if (this.abandoned) return;
        resolveStarted();
        if (this.queued.length > 0) {
          this.settle();
          resolve(this.queued.shift());
          return;
        }
        this.waiting = resolve;
        this.settle();
        hooks.onPrompt?.(prompt);
      }),
      kraumShow: () => { if (!this.abandoned) hooks.onFrame?.(); },
      kraumFrame: async () => {
        if (this.abandoned) await new Promise(() => {});
        hooks.onFrame?.();
        if (this.frameDelay > 0) await new Promise((resolve) => setTimeout(resolve, this.frameDelay));
        else await nextTurn();
      },
    }, batch).then((module) => {
      this.module = module;
      module.ENV.KRAUM_THREADS = '1';
      module.FS.mkdir('/battle');
      for (const w of warriors) {
        // A name with folders ("warriors/imp.red", or a whole path) gets them.
        const file = w.name.startsWith('/') ? w.name : `/battle/${w.name}`;
        let folder = '';
        for (const part of file.split('/').slice(1, -1)) {
          folder += `/${part}`;
          if (!module.FS.analyzePath(folder).exists) module.FS.mkdir(folder);
        }
        module.FS.writeFile(file, w.source);
      }
      module.FS.chdir('/battle');
      module._kw_set_frames(this.frameMs, this.cyclesPerFrame);
      this.timing.main = performance.now();
      try {
        module.callMain(this.args);
      } catch (error) {
        if (!(error && error.name === 'ExitStatus')) throw error;
      }
      return this;
    });
  }

  // Resolves the pending command, if any, with the debugger output it made.
  settle() {
    if (!this.commandDone) return;
    const resolve = this.commandDone;
    this.commandDone = null;
    const text = this.text;
    this.text = '';
    resolve(text);
  }

  // Whether the debugger waits for a line now.
  get paused() { return this.waiting !== null; }

  // Types line into the debugger; resolves with its output once the debugger
  // waits again or the program has ended. Typed while the battle runs, the
  // line waits for the next pause.
  async command(line) {
    await this.ready;
    if (this.exited) return '';
    const result = new Promise((resolve) => { this.commandDone = resolve; });
    this.text = '';
    if (this.waiting) {
      const resolve = this.waiting;
      this.waiting = null;
      resolve(line);
    } else {
      this.queued.push(line);
    }
    return result;
  }

  // Runs count steps (one warrior's instruction each), then pauses.
  step(count = 1) { return this.command(count <= 1 ? 'step' : `skip ${count - 1}`); }

  // Plays on to the end of count rounds (or the battle), then pauses.
  async runRounds(count = 1) {
    let text = '';
    for (let ended = 0; ended < count && !this.exited;) {
      const part = await this.command('go');
      text += part;
      ended += (part.match(/End of round/g) || []).length;
    }
    return text;
  }

  // Plays on to the end (or until pause()).
  run() { return this.command('continue'); }

  // Gives the battle up: it never goes on from its next pause or frame, and
  // its instance is left to the garbage collector.
  abandon() {
    this.abandoned = true;
    this.waiting = null;
    this.queued = [];
  }

  // Stops the running battle in the debugger before its next instruction.
  pause() { if (this.module && !this.exited) this.module._kw_request_interrupt(); }

  // How often a running battle hands over a frame (onFrame): every frameMs
  // milliseconds of play, after cyclesPerFrame cycles when that is not 0,
  // waiting frameDelay milliseconds after each.
  setSpeed({ frameMs = this.frameMs, cyclesPerFrame = this.cyclesPerFrame, frameDelay = this.frameDelay }) {
    this.frameMs = frameMs;
    this.cyclesPerFrame = cyclesPerFrame;
    this.frameDelay = frameDelay;
    this.module?._kw_set_frames(frameMs, cyclesPerFrame);
  }

  // Round, cycles left, whose turn, the debugger, and per warrior its name,
  // processes and (at most queueLimit) next process counters.
  state(queueLimit = 8) {
    const m = this.module;
    return JSON.parse(m.UTF8ToString(m._kw_state(queueLimit)));
  }

  // count core cells from first on as the debugger lists them, with owners.
  cells(first, count = 1) {
    const m = this.module;
    return JSON.parse(m.UTF8ToString(m._kw_cells(first, count)));
  }

  // The latest cell events, oldest first: [address, aspects, colour].
  events(count = 64) {
    const m = this.module;
    return JSON.parse(m.UTF8ToString(m._kw_events(count)));
  }

  // A copy of the core view's colours: four per cell.
  quadrants() {
    const m = this.module;
    const size = m._kw_cell_count();
    const at = m._kw_quadrants();
    return at ? m.HEAPU8.slice(at, at + 4 * size) : new Uint8Array(0);
  }

  // The cells changed since the last call, and whether the view went blank first.
  takeChanged() {
    const m = this.module;
    const cleared = m._kw_take_cleared() !== 0;
    const count = m._kw_take_changed();
    const at = m._kw_changed_list();
    const cells = count > 0 ? m.HEAP32.slice(at >> 2, (at >> 2) + count) : new Int32Array(0);
    return { cleared, cells };
  }

  outputText() { return this.output.length ? `${this.output.join('\n')}\n` : ''; }
}
