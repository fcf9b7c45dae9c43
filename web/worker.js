// The page's battles run here, off the page's thread: the worker assembles
// sources, plays a battle, hands the page frames of changed cells, and passes
// debugger lines in and out. One battle at a time: a new one, or 'stop',
// gives up the one before at its next pause or frame. The worker stays, so
// the compiled build (and the engine's optimised code) serves every battle.
import { loadKraum } from './kraum.mjs';

const kraumReady = loadKraum();
let battle = null;

const post = (message, transfer = []) => self.postMessage(message, transfer);

// The cells changed since the last frame, with their four colours each.
function frame() {
  const { cleared, cells } = battle.takeChanged();
  const m = battle.module;
  const base = m._kw_quadrants();
  const colours = new Uint8Array(cells.length * 4);
  for (let n = 0; n < cells.length; n += 1) colours.set(m.HEAPU8.subarray(base + 4 * cells[n], base + 4 * cells[n] + 4), 4 * n);
  return { cleared, cells, colours, state: battle.state(8) };
}

function sendFrame(type, extra = {}) {
  if (!battle || !battle.module || !battle.module._kw_quadrants()) {
    post({ type, ...extra });
    return;
  }
  const f = frame();
  post({ type, frame: f, ...extra }, [f.cells.buffer, f.colours.buffer]);
}

async function start({ warriors, settings, speed }) {
  const kraum = await kraumReady;
  if (battle) battle.abandon();
  const own = kraum.battle(warriors, settings, {
    frameMs: speed.frameMs,
    cyclesPerFrame: speed.cyclesPerFrame,
    frameDelay: speed.frameDelay,
    // Only the battle shown reports; one given up is silent.
    onOutput: (line) => { if (own === battle) post({ type: 'output', line }); },
    onError: (line) => { if (own === battle) post({ type: 'error', line }); },
    onText: (text) => { if (own === battle) post({ type: 'text', text }); },
    onPrompt: (prompt) => { if (own === battle) sendFrame('paused', { prompt }); },
    onFrame: () => { if (own === battle) sendFrame('frame'); },
    onExit: (status) => {
      if (own === battle) sendFrame('exit', { status, output: own.outputText(), errors: own.errors.join('\n') });
    },
  });
  battle = own;
  post({ type: 'started', args: own.args });
}

self.onmessage = async ({ data }) => {
  switch (data.type) {
    case 'assemble': {
      const kraum = await kraumReady;
      const results = data.warriors.map((w) => kraum.assemble(w.source, { ...data.settings, warriors: data.warriors.length }));
      post({ type: 'assembled', id: data.id, results });
      break;
    }
    case 'start':
      await start(data);
      break;
    case 'command':
      if (battle) battle.command(data.line);
      break;
    case 'stop':
      if (battle) battle.abandon();
      battle = null;
      break;
    case 'pause':
      if (battle) battle.pause();
      break;
    case 'speed':
      if (battle) battle.setSpeed(data.speed);
      break;
    case 'cell': {
      if (!battle || !battle.module) break;
      const [cell] = battle.cells(data.address, 1);
      const listing = battle.cells(data.address - 6, 13);
      post({ type: 'cell', cell, listing, state: battle.state(8) });
      break;
    }
    default:
      break;
  }
};

kraumReady.then(() => post({ type: 'ready' }), (error) => post({ type: 'failed', text: String(error) }));
