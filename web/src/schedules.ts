// What the schedule panel shows of a pier's maintenance schedules, and the rules it edits them by.
import type { MemoryOp, MemorySchedule } from './types';

export interface ScheduleOperation {
  id: MemoryOp;
  label: string;
  desc: string;
}

export const SCHEDULE_OPERATIONS: readonly ScheduleOperation[] = [
  { id: 'pack', label: 'Pack', desc: 'Compact loom memory' },
  { id: 'meld', label: 'Meld', desc: 'Deduplicate loom data' },
  { id: 'roll', label: 'Roll', desc: 'Compact event log' },
  { id: 'chop', label: 'Chop', desc: 'Trim old snapshots' },
];

// The start time of a row without a schedule, of a record without one, and of any text that is
// not a valid time.
export const DEFAULT_START_TIME = '03:00';
const DEFAULT_INTERVAL_DAYS = 7;

export interface ScheduleRow {
  id: MemoryOp;
  // As edited: may hold 0, a fraction or a negative number until it is saved.
  intervalDays: number;
  enabled: boolean;
  startTime: string;
  hasSchedule: boolean;
  saving: boolean;
  deleting: boolean;
  lastRunAt: number | null;
  nextRunAt: number | null;
  lastStatus: string | null;
  lastError: string;
  running: boolean;
  // The row's own error text; a loaded record's failed last run shows here too.
  error: string;
}

export function defaultScheduleRow(id: MemoryOp): ScheduleRow {
  return {
    id,
    intervalDays: DEFAULT_INTERVAL_DAYS,
    enabled: true,
    startTime: DEFAULT_START_TIME,
    hasSchedule: false,
    saving: false,
    deleting: false,
    lastRunAt: null,
    nextRunAt: null,
    lastStatus: null,
    lastError: '',
    running: false,
    error: '',
  };
}

export function defaultScheduleRows(): ScheduleRow[] {
  return SCHEDULE_OPERATIONS.map((op) => defaultScheduleRow(op.id));
}

/** The four rows a reply of get_memory_schedules_for_ship gives, in the panel's order. */
export function scheduleRowsFrom(records: readonly MemorySchedule[]): ScheduleRow[] {
  const rows = defaultScheduleRows();
  for (const record of records) {
    const i = rows.findIndex((row) => row.id === record.op);
    if (i < 0) continue;
    const lastError = record.lastError ?? '';
    rows[i] = {
      ...defaultScheduleRow(rows[i].id),
      intervalDays: record.intervalDays,
      enabled: record.enabled,
      startTime: normalize_start_time(record.startTime ?? ''),
      hasSchedule: true,
      lastRunAt: record.lastRunAt ?? null,
      nextRunAt: record.nextRunAt ?? null,
      lastStatus: record.lastStatus ?? null,
      lastError,
      running: record.running ?? false,
      error: record.lastStatus === 'error' ? lastError : '',
    };
  }
  return rows;
}

const START_TIME = /^(\d{1,2}):(\d{2})$/;

/** HH:MM for an hour and minute written as H:MM or HH:MM; "03:00" for any other text. */
export function normalize_start_time(text: string): string {
  const m = START_TIME.exec(text);
  if (!m) return DEFAULT_START_TIME;
  const hour = Number(m[1]);
  const minute = Number(m[2]);
  if (hour > 23 || minute > 59) return DEFAULT_START_TIME;
  return `${String(hour).padStart(2, '0')}:${String(minute).padStart(2, '0')}`;
}

/** The whole number of days a save sends: at least 1, whatever the field holds. */
export function intervalToSend(intervalDays: number): number {
  const days = Number(intervalDays);
  if (Number.isNaN(days) || days === 0) return 1;
  return Math.max(1, Math.floor(days));
}

type StatusFacts = Pick<ScheduleRow, 'hasSchedule' | 'running' | 'lastStatus'>;

export function schedule_status_label(row: StatusFacts): string {
  if (!row.hasSchedule) return 'Not set';
  if (row.running) return 'Running';
  switch (row.lastStatus) {
    case 'success':
      return 'Healthy';
    case 'waiting':
      return 'Waiting';
    case 'error':
      return 'Error';
    default:
      return 'Saved';
  }
}

/** The badge's colours, by name; the style sheet's `.schedule-badge.tone-{name}` draws them. */
export type BadgeTone = 'running' | 'success' | 'waiting' | 'error' | 'saved' | 'unset';

/**
 * The badge colours. Unlike the label, the run state decides before hasSchedule does, so a
 * failed save of a row without a schedule reads "Not set" in the error colours.
 */
export function schedule_badge_tone(row: StatusFacts): BadgeTone {
  if (row.running) return 'running';
  switch (row.lastStatus) {
    case 'success':
    case 'waiting':
    case 'error':
      return row.lastStatus;
  }
  return row.hasSchedule ? 'saved' : 'unset';
}

/**
 * A run time in the user's locale and time zone, such as "Jan 15, 03:00 AM"; "--" for none.
 * Tests pass the locale and zone; the page leaves both to the webview.
 */
export function format_schedule_time(
  unixSeconds: number | null | undefined,
  locale?: string,
  timeZone?: string,
): string {
  if (unixSeconds == null || unixSeconds === 0) return '--';
  return new Intl.DateTimeFormat(locale, {
    month: 'short',
    day: 'numeric',
    hour: '2-digit',
    minute: '2-digit',
    timeZone,
  }).format(new Date(unixSeconds * 1000));
}
