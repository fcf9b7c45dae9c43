// The page: editors for the warriors, the settings, the core view with its
// gauges, the controls, the cell inspector, the debugger's console and the
// results. Battles run in worker.js; this thread only draws and asks.
import { paletteColour } from './palettes.js';

const $ = (id) => document.getElementById(id);
const MAX_EDITORS = 8;
// The core view shows at most this many cells (a bigger core shows its start).
const MAX_SHOWN = 1 << 18;
const SAMPLES_DEFAULT = ['paper.red', 'stone.red'];

let worker = null;
let workerReady = null;
let assembleId = 0;
let assembleTimer = null;
let samples = [];
const editors = [];

// The battle shown: its core size and warriors, the page's copy of the core
// view's colours, and what the controls may do now.
const view = {
  coreSize: 8000, warriors: 2, quadrants: new Uint8Array(8000 * 4), pending: [], cleared: false,
  columns: 100, pitch: 7, phase: 'idle', state: null, clicked: null,
};
// Times of the core view's paints (performance.now()), for the frame-rate figure.
window.kraumPaints = [];
// For the page's tests: the pauses seen, and where a cell lies on the canvas
// (CSS pixels from the canvas's centre, as WebDriver offsets go).
window.kraumPage = {
  prompts: 0,
  frames: 0,
  battleStart: 0,
  battleMs: 0,  // from Run to the results
  cellOffset(address) {
    const canvas = $('core');
    const rect = canvas.getBoundingClientRect();
    const scale = rect.width / canvas.width;
    const x = ((address % view.columns) + 0.5) * view.pitch * scale - rect.width / 2;
    const y = (Math.floor(address / view.columns) + 0.5) * view.pitch * scale - rect.height / 2;
    return [Math.round(x), Math.round(y)];
  },
};

// --- the worker ---

function newWorker() {
  if (worker) worker.terminate();
  worker = new Worker(new URL('./worker.js', import.meta.url), { type: 'module' });
  workerReady = new Promise((resolve) => {
    worker.addEventListener('message', function ready({ data }) {
      if (data.type === 'ready') { worker.removeEventListener('message', ready); resolve(); }
      if (data.type === 'failed') setStatus(`The WebAssembly build failed to load: ${data.text}`);
    });
  });
  worker.addEventListener('message', ({ data }) => onWorkerMessage(data));
}

// An argument as a shell reads it back.
const shellWord = (word) => (/^[\w.,=+\/@%-]+$/.test(word) ? word : `'${word.replace(/'/g, "'\\''")}'`);

function onWorkerMessage(data) {
  switch (data.type) {
    case 'assembled': showDiagnostics(data); break;
    case 'started': $('command-line').textContent = `kraum-headless ${data.args.map(shellWord).join(' ')}`; break;
    case 'frame': window.kraumPage.frames += 1; takeFrame(data.frame); break;
    case 'paused':
      window.kraumPage.prompts += 1;
      takeFrame(data.frame);
      setPhase('paused');
      $('prompt').textContent = (data.prompt || '(cdb) ').trim();
      break;
    case 'text': appendConsole(data.text); break;
    case 'output': $('results-text').textContent += `${data.line}\n`; break;
    case 'error': $('errors-text').textContent += `${data.line}\n`; break;
    case 'exit':
      window.kraumPage.prompts += 1;
      window.kraumPage.battleMs = performance.now() - window.kraumPage.battleStart;
      if (data.frame) takeFrame(data.frame);
      $('results-text').textContent = data.output;
      showResults(data.output);
      setPhase('done');
      setStatus(`Battle over (exit status ${data.status}).`);
      break;
    case 'cell': showCell(data); break;
    default: break;
  }
}

// --- editors ---

function addEditor(name, source) {
  if (editors.length >= MAX_EDITORS) return;
  const index = editors.length;
  const box = document.createElement('div');
  box.className = 'editor';
  box.innerHTML = `
    <div class="editor-head">
      <span class="swatch"></span>
      <select class="sample" aria-label="Load a sample warrior"><option value="">Load sample …</option></select>
      <input class="name" aria-label="File name">
      <span class="title"></span>
      <button class="remove" type="button" title="Remove this warrior">×</button>
    </div>
    <div class="editor-body"><pre class="gutter"></pre><textarea spellcheck="false" aria-label="Warrior source"></textarea></div>
    <ul class="diagnostics"></ul>`;
  $('editors').appendChild(box);
  const editor = {
    box, index, name: box.querySelector('.name'), text: box.querySelector('textarea'),
    gutter: box.querySelector('.gutter'), list: box.querySelector('.diagnostics'),
    title: box.querySelector('.title'), sample: box.querySelector('.sample'), marks: new Map(),
  };
  for (const s of samples) editor.sample.add(new Option(s, s));
  editor.name.value = name;
  editor.text.value = source;
  editor.text.addEventListener('input', () => { renderGutter(editor); scheduleAssemble(); });
  editor.text.addEventListener('scroll', () => { editor.gutter.scrollTop = editor.text.scrollTop; });
  editor.name.addEventListener('change', scheduleAssemble);
  editor.sample.addEventListener('change', async () => {
    if (!editor.sample.value) return;
    editor.text.value = await loadSample(editor.sample.value);
    editor.name.value = editor.sample.value;
    editor.sample.value = '';
    renderGutter(editor);
    scheduleAssemble();
  });
  box.querySelector('.remove').addEventListener('click', () => {
    if (editors.length <= 2) return;
    editors.splice(editors.indexOf(editor), 1);
    box.remove();
    editors.forEach((e, n) => { e.index = n; });
    scheduleAssemble();
  });
  editors.push(editor);
  renderGutter(editor);
  colourSwatches();
}

function renderGutter(editor) {
  const lines = editor.text.value.split('\n').length;
  editor.gutter.replaceChildren();
  for (let n = 1; n <= lines; n += 1) {
    const line = document.createElement('div');
    line.className = 'line';
    line.dataset.line = String(n);
    line.textContent = String(n);
    const mark = editor.marks.get(n);
    if (mark) { line.classList.add(mark.kind); line.title = mark.text; }
    editor.gutter.appendChild(line);
  }
  editor.gutter.scrollTop = editor.text.scrollTop;
}

async function loadSample(name) {
  const response = await fetch(`warriors/${name}`);
  return response.ok ? response.text() : '';
}

function warriorsGiven() {
  return editors.map((e, n) => ({ name: fileName(e, n), source: e.text.value }));
}

// A file name for the command line: the one given, made safe, else warriorN.red.
function fileName(editor, n) {
  const given = editor.name.value.trim().replace(/[^A-Za-z0-9._-]/g, '_');
  const name = given && !given.startsWith('-') ? given : `warrior${n + 1}.red`;
  const taken = editors.slice(0, n).map((e, k) => fileName(e, k));
  return taken.includes(name) ? `${n + 1}_${name}` : name;
}

function scheduleAssemble() {
  clearTimeout(assembleTimer);
  assembleTimer = setTimeout(async () => {
    await workerReady;
    worker.postMessage({ type: 'assemble', id: ++assembleId, warriors: warriorsGiven(), settings: settingsGiven() });
  }, 250);
}

function showDiagnostics({ id, results }) {
  if (id !== assembleId) return;
  results.forEach((result, n) => {
    const editor = editors[n];
    if (!editor) return;
    editor.marks = new Map();
    editor.list.replaceChildren();
    for (const d of result.diagnostics) {
      const kind = /^Warning/.test(d.text) ? 'warning' : 'error';
      if (d.line !== null && !(editor.marks.get(d.line)?.kind === 'error')) editor.marks.set(d.line, { kind, text: d.text });
      const item = document.createElement('li');
      item.className = kind;
      item.textContent = d.text;
      if (d.line !== null) {
        item.dataset.line = String(d.line);
        item.addEventListener('click', () => goToLine(editor, d.line));
      }
      editor.list.appendChild(item);
    }
    editor.title.textContent = result.ok ? `${result.name} by ${result.author}` : 'does not assemble';
    editor.title.className = `title${result.ok ? ' assembled' : ''}`;
    renderGutter(editor);
  });
}

function goToLine(editor, line) {
  const lines = editor.text.value.split('\n');
  const start = lines.slice(0, line - 1).reduce((sum, l) => sum + l.length + 1, 0);
  editor.text.focus();
  editor.text.setSelectionRange(start, start + (lines[line - 1] || '').length);
}

function colourSwatches() {
  const blind = $('colour-blind').checked;
  const count = editors.length;
  editors.forEach((e, n) => {
    const colour = count <= 2 ? [10, 12][n] : (n % 15) + 1;
    e.box.querySelector('.swatch').style.background = paletteColour(colour, blind, count);
  });
}

// --- settings and the share link ---

function settingsGiven() {
  const form = $('settings');
  const value = (name) => form.elements[name].value.trim();
  const number = (name) => (value(name) === '' ? null : Number(value(name)));
  return {
    rounds: number('rounds'), coreSize: number('coreSize'), cycles: number('cycles'),
    maxProcesses: number('maxProcesses'), maxLength: number('maxLength'), minDistance: number('minDistance'),
    fixed: value('fixed'), fixedSeries: form.elements.fixedSeries.checked,
    permutate: form.elements.permutate.checked, detail: Number(value('detail')),
  };
}

function applySettings(settings) {
  const form = $('settings');
  for (const [name, v] of Object.entries(settings)) {
    const field = form.elements[name];
    if (!field) continue;
    if (field.type === 'checkbox') field.checked = Boolean(v);
    else field.value = v === null || v === undefined ? '' : String(v);
  }
}

const toBase64 = (text) => btoa(String.fromCharCode(...new TextEncoder().encode(text)))
  .replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
const fromBase64 = (text) => new TextDecoder().decode(
  Uint8Array.from(atob(text.replace(/-/g, '+').replace(/_/g, '/')), (c) => c.charCodeAt(0)));

function shareLink() {
  const state = { v: 1, settings: settingsGiven(), warriors: editors.map((e) => ({ name: e.name.value, source: e.text.value })) };
  const link = `${location.origin}${location.pathname}#${toBase64(JSON.stringify(state))}`;
  history.replaceState(null, '', link);
  $('share-link').value = link;
  $('share-link').select();
  return link;
}

function sharedState() {
  if (location.hash.length < 2) return null;
  try {
    const state = JSON.parse(fromBase64(location.hash.slice(1)));
    return Array.isArray(state.warriors) && state.warriors.length >= 1 ? state : null;
  } catch {
    return null;
  }
}

// --- the battle ---

function setStatus(text) { $('status').textContent = text; }

function setPhase(phase) {
  view.phase = phase;
  const running = phase === 'running';
  const paused = phase === 'paused';
  $('run').disabled = running;
  $('pause').disabled = !running;
  $('step').disabled = running;
  $('stop').disabled = phase === 'idle' || phase === 'done';
  $('console-input').disabled = !paused && !running;
  if (running) setStatus('Running …');
  if (paused) setStatus('Paused in the debugger: click a cell, step, or type a command.');
}

function speedGiven() {
  const cycles = Number($('speed').value);
  return { frameMs: 1000 / 60, cyclesPerFrame: cycles, frameDelay: cycles > 0 ? 1000 / 60 : 0 };
}

async function startBattle(debug) {
  await workerReady;
  const settings = { ...settingsGiven(), debug };
  view.coreSize = Math.min(Math.max(1, settings.coreSize || 8000), MAX_SHOWN);
  view.warriors = editors.length;
  view.quadrants = new Uint8Array(view.coreSize * 4);
  view.pending = [];
  view.cleared = true;
  view.clicked = null;
  layoutCore();
  $('results-text').textContent = '';
  $('errors-text').textContent = '';
  $('results-table').tBodies[0].replaceChildren();
  $('console-output').textContent = '';
  window.kraumPaints = [];
  window.kraumPage.frames = 0;
  window.kraumPage.battleStart = performance.now();
  setPhase(debug ? 'starting' : 'running');
  worker.postMessage({ type: 'start', warriors: warriorsGiven(), settings, speed: speedGiven() });
}

function run() {
  if (view.phase === 'paused') {
    setPhase('running');
    worker.postMessage({ type: 'command', line: 'continue' });
    appendConsole('(cdb) continue\n');
  } else {
    startBattle(false);
  }
}

function step() {
  if (view.phase === 'paused') {
    worker.postMessage({ type: 'command', line: 'step' });
    appendConsole('(cdb) step\n');
  } else {
    startBattle(true);
  }
}

function stop() {
  worker.postMessage({ type: 'stop' });
  setPhase('idle');
  setStatus('Stopped.');
}

function appendConsole(text) {
  const out = $('console-output');
  if (text.includes('\f')) out.textContent = '';
  out.textContent += text.replace(/\f/g, '');
  out.scrollTop = out.scrollHeight;
}

function sendCommand() {
  const input = $('console-input');
  const line = input.value;
  input.value = '';
  appendConsole(`${$('prompt').textContent} ${line}\n`);
  if (/^\s*(c|co|con|cont|conti|contin|continu|continue|g|go|s|st|ste|step|sk|ski|skip|th|thr|thread|ex|exe|execute|x)\b/i.test(line)) {
    setPhase(/^\s*(c|g)/i.test(line) ? 'running' : 'stepping');
  }
  worker.postMessage({ type: 'command', line });
}

// --- the core view ---

function layoutCore() {
  const canvas = $('core');
  const width = canvas.width;
  // The largest cell pitch (at least 3 pixels) whose grid fits the canvas.
  let pitch = 12;
  while (pitch > 3 && Math.ceil(view.coreSize / Math.floor(width / pitch)) * pitch > canvas.height) pitch -= 1;
  view.pitch = pitch;
  view.columns = Math.floor(width / pitch);
  paintAll();
}

function takeFrame(frame) {
  if (!frame) return;
  if (frame.cleared) { view.quadrants.fill(0); view.cleared = true; view.pending = []; }
  for (let n = 0; n < frame.cells.length; n += 1) {
    const address = frame.cells[n];
    if (address >= view.coreSize) continue;
    view.quadrants.set(frame.colours.subarray(4 * n, 4 * n + 4), 4 * address);
    view.pending.push(address);
  }
  // After the end the battle is gone: the last state seen stays.
  if (frame.state && frame.state.round !== undefined) view.state = frame.state;
  showGauges(frame.state);
  requestPaint();
}

// Frames are painted as they come: the worker hands them over at most once
// per display refresh, and a 2D canvas draws a frame's cells in a moment.
function requestPaint() {
  if (view.cleared) paintAll(); else paintCells(view.pending);
  view.pending = [];
  view.cleared = false;
  window.kraumPaints.push(performance.now());
}

function paintCell(context, address, blind) {
  const { pitch, columns } = view;
  const x = (address % columns) * pitch;
  const y = Math.floor(address / columns) * pitch;
  const box = Math.max(1, Math.floor((pitch - 1) / 2));
  context.fillStyle = '#000';
  context.fillRect(x, y, pitch, pitch);
  for (let j = 0; j < 4; j += 1) {
    const colour = view.quadrants[4 * address + j];
    if (colour === 0) continue;
    context.fillStyle = paletteColour(colour, blind, view.warriors);
    context.fillRect(x + (j & 1 ? box : 0), y + (j & 2 ? box : 0), box, box);
  }
}

function paintCells(cells) {
  const context = $('core').getContext('2d');
  const blind = $('colour-blind').checked;
  for (const address of cells) paintCell(context, address, blind);
  if (view.clicked !== null) markClicked(context);
}

function paintAll() {
  const canvas = $('core');
  const context = canvas.getContext('2d');
  context.fillStyle = '#000';
  context.fillRect(0, 0, canvas.width, canvas.height);
  // The grid's extent, faintly, so that empty cells can be found.
  const rows = Math.ceil(view.coreSize / view.columns);
  context.fillStyle = '#0b0b10';
  context.fillRect(0, 0, view.columns * view.pitch, rows * view.pitch);
  const blind = $('colour-blind').checked;
  for (let a = 0; a < view.coreSize; a += 1) {
    const q = 4 * a;
    if (view.quadrants[q] | view.quadrants[q + 1] | view.quadrants[q + 2] | view.quadrants[q + 3]) paintCell(context, a, blind);
  }
  if (view.clicked !== null) markClicked(context);
}

function markClicked(context) {
  const { pitch, columns } = view;
  context.strokeStyle = '#fff';
  context.lineWidth = 1;
  context.strokeRect((view.clicked % columns) * pitch + 0.5, Math.floor(view.clicked / columns) * pitch + 0.5, pitch - 1, pitch - 1);
}

function cellAt(event) {
  const canvas = $('core');
  const rect = canvas.getBoundingClientRect();
  const x = (event.clientX - rect.left) * (canvas.width / rect.width);
  const y = (event.clientY - rect.top) * (canvas.height / rect.height);
  const column = Math.floor(x / view.pitch);
  if (column >= view.columns) return null;
  const address = Math.floor(y / view.pitch) * view.columns + column;
  return address >= 0 && address < view.coreSize ? address : null;
}

function showGauges(state) {
  if (!state || state.round === undefined) return;
  $('round').textContent = `Round ${state.round} of ${state.rounds}`;
  $('cycles').textContent = `Cycles left ${state.cyclesLeft}`;
  const bars = $('bars');
  const blind = $('colour-blind').checked;
  if (bars.children.length !== state.warriors.length) {
    bars.replaceChildren(...state.warriors.map(() => {
      const bar = document.createElement('div');
      bar.className = 'bar';
      bar.innerHTML = '<span class="who"></span><span class="track"><span class="fill"></span></span><span class="count"></span>';
      return bar;
    }));
  }
  state.warriors.forEach((w, n) => {
    const bar = bars.children[n];
    bar.querySelector('.who').textContent = w.name;
    bar.querySelector('.count').textContent = String(w.processes);
    const fill = bar.querySelector('.fill');
    fill.style.width = `${Math.min(100, (100 * w.processes) / state.maxProcesses)}%`;
    fill.style.minWidth = w.processes > 0 ? '2px' : '0';
    fill.style.background = paletteColour(w.colour, blind, state.warriors.length);
  });
  showProcesses(state);
}

function showProcesses(state) {
  const lines = state.warriors.map((w, n) => `${n === state.current ? '>' : ' '} ${w.name}: ${w.processes} process${w.processes === 1 ? '' : 'es'}; next ${w.queue.map((a) => String(a).padStart(5, '0')).join(' ')}`);
  $('next-processes').textContent = lines.join('\n');
}

function showCell({ cell, listing, state }) {
  if (!cell) return;
  const owner = cell.owner >= 0 && state.warriors ? `${state.warriors[cell.owner].name} (warrior ${cell.owner + 1})` : 'nobody';
  $('cell-text').textContent = cell.text;
  $('cell-owner').textContent = `Owner: ${owner}`;
  const pre = $('listing');
  pre.replaceChildren(...listing.map((line) => {
    const div = document.createElement('div');
    div.textContent = line.text;
    if (line.address === cell.address) div.className = 'here';
    return div;
  }));
  showProcesses(state);
}

function showResults(output) {
  const body = $('results-table').tBodies[0];
  body.replaceChildren();
  const lines = output.split('\n');
  let row = null;
  for (const line of lines) {
    const score = /^(.*) by (.*) scores (-?\d+)$/.exec(line);
    if (score) {
      row = body.insertRow();
      for (const text of [score[1], score[2], score[3], '']) row.insertCell().textContent = text;
      continue;
    }
    // A melee lists each warrior's results under its score, indented; a
    // pair has one line for both after the scores.
    const results = /^(\s*)Results: (.*)$/.exec(line);
    if (!results) continue;
    if (results[1] !== '' && row) {
      row.cells[3].textContent = results[2];
    } else {
      const all = body.insertRow();
      all.className = 'pair';
      all.insertCell().textContent = 'Results';
      const cell = all.insertCell();
      cell.colSpan = 3;
      cell.textContent = results[2];
    }
  }
}

// --- start-up ---

async function main() {
  newWorker();
  try {
    samples = await (await fetch('warriors/index.json')).json();
  } catch {
    samples = [];
  }
  const shared = sharedState();
  if (shared) {
    applySettings(shared.settings || {});
    for (const w of shared.warriors.slice(0, MAX_EDITORS)) addEditor(w.name || '', w.source || '');
    while (editors.length < 2) addEditor('', '');
  } else {
    for (const name of SAMPLES_DEFAULT) addEditor(name, samples.includes(name) ? await loadSample(name) : '');
  }
  $('add-warrior').addEventListener('click', () => { addEditor('', ''); scheduleAssemble(); });
  $('run').addEventListener('click', run);
  $('step').addEventListener('click', step);
  $('pause').addEventListener('click', () => worker.postMessage({ type: 'pause' }));
  $('stop').addEventListener('click', stop);
  $('share').addEventListener('click', shareLink);
  $('speed').addEventListener('change', () => worker.postMessage({ type: 'speed', speed: speedGiven() }));
  $('colour-blind').addEventListener('change', () => { paintAll(); colourSwatches(); if (view.state) showGauges(view.state); });
  $('settings').addEventListener('input', scheduleAssemble);
  $('console-input').addEventListener('keydown', (event) => { if (event.key === 'Enter') sendCommand(); });
  $('core').addEventListener('click', (event) => {
    const address = cellAt(event);
    if (address === null || view.phase === 'idle') return;
    view.clicked = address;
    paintAll();
    worker.postMessage({ type: 'cell', address });
  });
  layoutCore();
  setPhase('idle');
  await workerReady;
  setStatus('Ready: edit or load warriors, then Run or Step.');
  scheduleAssemble();
}

main();
