// Records as the native side sends them; every key is always present in a reply.

export type ShipStatus = 'booting' | 'running' | 'stopped';

export interface ShipInfo {
  name: string;
  nickname: string;
  azimuthName: string;
  shipIcon: string;
  pierPath: string;
  url: string;
  accessCode: string;
  // Kept open: a record from a newer native side may carry a status the page has no label for.
  status: ShipStatus | string;
  binaryPath: string;
  pid: number | null;
  loopbackPort: number | null;
  pierSizeBytes: number | null;
  runtimeVersion: string;
  zuseVersion: string;
  nextRev: string | null;
  connPort: string | null;
  loomSize: string | null;
}

export type MemoryOp = 'pack' | 'meld' | 'roll' | 'chop';

// One maintenance schedule of one pier, as the schedule commands reply with it.
export interface MemorySchedule {
  pierPath: string;
  op: MemoryOp | string;
  intervalDays: number;
  enabled: boolean;
  startTime: string;
  lastRunAt: number | null;
  nextRunAt: number | null;
  lastStatus: string | null;
  lastError: string | null;
  running: boolean;
}

export interface ShipLogPayload {
  line: string;
  pier_path?: string;
}

export type View = 'ships' | 'scheduler' | 'serverInfo';

// "none" or a loom exponent such as "32"; handed to restart_ship unchanged.
export type LoomValue = string;

export type TerminalBuffers = ReadonlyMap<string, readonly string[]>;

/** What the core answered a stop, restart or delete: null when it went through, else its refusal
 * word for word. */
export type Refusal = string | null;
