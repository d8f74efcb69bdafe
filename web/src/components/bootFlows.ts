/*
 * What the boot wizard knows without drawing anything: the three flows it follows, which flow a
 * ship event belongs to, the ship name a key file gives, and the wizard state with every change
 * the user's actions, the command replies and the ship events make to it.
 */
import { TERMINAL_KEEP } from '../terminal';
import type { LoomValue } from '../types';

export interface PlatformInfo {
  os: string;
  arch: string;
  supported: boolean;
}

export type Screen = 'welcome' | 'setup' | 'download' | 'boot' | 'key' | 'existing';
export type Flow = 'comet' | 'key' | 'existing';

// The comet sequence, in order; the progress dots show one per screen.
export const COMET_SCREENS: readonly Screen[] = ['welcome', 'setup', 'download', 'boot'];

// The line every end of a followed runtime adds to its flow's log.
export const SERVER_ENDED_LINE = '[zorvek] Server process ended.';
// What the screen says when a followed runtime ends before the wizard is done with it.
export const SERVER_ENDED_ERROR =
  'The server process ended. The terminal below shows its last output.';

export interface FlowState {
  booting: boolean;
  loom: LoomValue;
  log: readonly string[];
  address: string;
  code: string;
  // The runtime of an accepted boot ended; the screen offers Back and another try.
  ended: boolean;
}

export interface WizardState {
  screen: Screen;
  platform: PlatformInfo | null;
  error: string;
  cometDir: string;
  cometName: string;
  cometBinary: string;
  percent: number;
  downloading: boolean;
  keyFile: string;
  keyShipName: string;
  keyDir: string;
  existingPier: string;
  flows: Readonly<Record<Flow, FlowState>>;
}

const FRESH_FLOW: FlowState = {
  booting: false,
  loom: 'none',
  log: [],
  address: '',
  code: '',
  ended: false,
};

export const INITIAL_STATE: WizardState = {
  screen: 'welcome',
  platform: null,
  error: '',
  cometDir: '',
  cometName: 'my-urbit',
  cometBinary: '',
  percent: 0,
  downloading: false,
  keyFile: '',
  keyShipName: '',
  keyDir: '',
  existingPier: '',
  flows: { comet: FRESH_FLOW, key: FRESH_FLOW, existing: FRESH_FLOW },
};

/**
 * The ship name the native key-file boot derives from the same file, so the preview names the
 * pier it will create: the last path segment without its extension and leading "~", cut before
 * a last "-" that only digits (or nothing) follow. "~sampel-palnet-1.key" gives "sampel-palnet".
 */
export function shipNameFromKeyFile(path: string): string {
  let name = path.split(/[/\\]/).pop() ?? '';
  const dot = name.lastIndexOf('.');
  if (dot > 0) name = name.slice(0, dot);
  name = name.replace(/^~+/, '');
  const dash = name.lastIndexOf('-');
  if (dash >= 0 && /^[0-9]*$/.test(name.slice(dash + 1))) name = name.slice(0, dash);
  return name;
}

/**
 * Whether `pierPath` is the pier the native side makes of `dir` and `name`: the two joined with
 * one separator unless `dir` ends in one. The native side writes a backslash; a slash is taken
 * as well, so the match holds for folders written either way.
 */
export function isPierOf(pierPath: string, dir: string, name: string): boolean {
  if (dir === '' || name === '') return false;
  if (/[/\\]$/.test(dir)) return pierPath === dir + name;
  return pierPath === `${dir}\\${name}` || pierPath === `${dir}/${name}`;
}

/**
 * The flow whose pier an event names, or none when it names another ship's pier. Each flow
 * follows its own pier only, so a second ship that comes up (or a scheduler restart) while the
 * wizard is open never completes a flow or shows its code there.
 */
export function flowOfPier(state: WizardState, pierPath: string): Flow | null {
  if (state.existingPier !== '' && pierPath === state.existingPier) return 'existing';
  if (isPierOf(pierPath, state.keyDir, state.keyShipName)) return 'key';
  if (isPierOf(pierPath, state.cometDir, state.cometName)) return 'comet';
  return null;
}

/** A download's percentage as the wizard shows it: whole, halves upward. */
export function wholePercent(percent: number): number {
  return Math.floor(percent + 0.5);
}

export function appendLine(log: readonly string[], line: string): readonly string[] {
  return [...log.slice(-TERMINAL_KEEP), line];
}

export type WizardAction =
  | { type: 'platform'; platform: PlatformInfo }
  | { type: 'screen'; screen: Screen; clearError?: boolean }
  | { type: 'set'; patch: Partial<Omit<WizardState, 'flows' | 'screen'>> }
  | { type: 'keyFile'; path: string }
  | { type: 'loom'; flow: Flow; loom: LoomValue }
  | { type: 'downloadStart' }
  | { type: 'downloadDone'; binaryPath: string }
  | { type: 'downloadFailed'; error: string }
  | { type: 'runtimeChosen'; binaryPath: string }
  | { type: 'bootStart'; flow: Flow }
  | { type: 'bootFailed'; flow: Flow; error: string }
  | { type: 'shipLog'; line: string; pierPath?: string }
  | { type: 'shipReady'; pierPath: string; url: string }
  | { type: 'shipCode'; pierPath: string; code: string }
  | { type: 'shipExited'; pierPath: string }
  | { type: 'progress'; percent: number };

function withFlow(state: WizardState, flow: Flow, patch: Partial<FlowState>): WizardState {
  return { ...state, flows: { ...state.flows, [flow]: { ...state.flows[flow], ...patch } } };
}

export function wizardReducer(state: WizardState, action: WizardAction): WizardState {
  switch (action.type) {
    case 'platform':
      return { ...state, platform: action.platform };
    case 'screen':
      return { ...state, screen: action.screen, error: action.clearError ? '' : state.error };
    case 'set':
      return { ...state, ...action.patch };
    case 'keyFile':
      return { ...state, keyFile: action.path, keyShipName: shipNameFromKeyFile(action.path) };
    case 'loom':
      return withFlow(state, action.flow, { loom: action.loom });
    case 'downloadStart':
      return { ...state, error: '', downloading: true };
    case 'downloadDone':
      return { ...state, downloading: false, cometBinary: action.binaryPath, screen: 'boot' };
    case 'downloadFailed':
      return { ...state, downloading: false, error: action.error };
    case 'runtimeChosen':
      return { ...state, cometBinary: action.binaryPath, screen: 'boot' };
    case 'bootStart':
      return withFlow({ ...state, error: '' }, action.flow, { booting: true, ended: false });
    case 'bootFailed':
      return withFlow({ ...state, error: action.error }, action.flow, { booting: false });
    case 'shipLog': {
      // Lines without a pier (the runtime download of a key-file boot) still show somewhere:
      // in the comet log, as they always have.
      const pier = action.pierPath;
      const flow = pier === undefined || pier === '' ? 'comet' : flowOfPier(state, pier);
      if (!flow) return state;
      return withFlow(state, flow, { log: appendLine(state.flows[flow].log, action.line) });
    }
    case 'shipReady': {
      const flow = flowOfPier(state, action.pierPath);
      return flow ? withFlow(state, flow, { address: action.url }) : state;
    }
    case 'shipCode': {
      const flow = flowOfPier(state, action.pierPath);
      return flow ? withFlow(state, flow, { code: action.code }) : state;
    }
    case 'shipExited': {
      const flow = flowOfPier(state, action.pierPath);
      if (!flow) return state;
      const current = state.flows[flow];
      const log = [...current.log, SERVER_ENDED_LINE];
      if (!current.booting) return withFlow(state, flow, { log });
      // The runtime this flow started is gone: say so, and give the form back for another try.
      return withFlow({ ...state, error: SERVER_ENDED_ERROR }, flow, {
        log,
        booting: false,
        ended: true,
        address: '',
      });
    }
    case 'progress':
      return { ...state, percent: wholePercent(action.percent) };
  }
}
