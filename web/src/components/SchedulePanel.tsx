import { useCallback, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { errorText, invoke } from '../bridge';
import {
  SCHEDULE_OPERATIONS,
  defaultScheduleRows,
  format_schedule_time,
  intervalToSend,
  normalize_start_time,
  schedule_badge_tone,
  scheduleRowsFrom,
  schedule_status_label,
  type ScheduleOperation,
  type ScheduleRow,
} from '../schedules';
import type { MemoryOp, ShipInfo } from '../types';
import { useBridgeEvent } from '../useBridgeEvent';

export interface SchedulePanelProps {
  ship: ShipInfo;
}

// Narrower than this the eight table columns no longer fit, so each operation gets a card.
export const SCHEDULE_TABLE_MIN_WIDTH = 1100;

type Layout = 'table' | 'cards';

export function scheduleLayoutFor(width: number): Layout {
  return width < SCHEDULE_TABLE_MIN_WIDTH ? 'cards' : 'table';
}

interface ScheduleUpdatedPayload {
  pierPath?: string;
}

export function SchedulePanel({ ship }: SchedulePanelProps) {
  const pierPath = ship.pierPath;
  const [rows, setRows] = useState<ScheduleRow[]>(defaultScheduleRows);
  const [loading, setLoading] = useState(true);
  const [notice, setNotice] = useState('');
  const [error, setError] = useState('');
  const [layout, setLayout] = useState<Layout>('table');
  const rootRef = useRef<HTMLDivElement>(null);

  // Replies are applied only while the panel still shows the pier they were asked for; one
  // that arrives after a change of ship, or after the panel has gone, is dropped.
  const shownPier = useRef<string | null>(pierPath);
  useLayoutEffect(() => {
    shownPier.current = pierPath;
    return () => {
      shownPier.current = null;
    };
  }, [pierPath]);
  const stillShown = (pier: string) => shownPier.current === pier;

  const patchRow = (id: MemoryOp, patch: Partial<ScheduleRow>) =>
    setRows((prev) => prev.map((row) => (row.id === id ? { ...row, ...patch } : row)));

  const load = useCallback(async (pier: string) => {
    setLoading(true);
    setError('');
    try {
      const records = await invoke('get_memory_schedules_for_ship', { pierPath: pier });
      if (!stillShown(pier)) return;
      const loaded = scheduleRowsFrom(records);
      // A load replaces every edit, but a save or clear still on its way keeps its row busy.
      setRows((prev) =>
        loaded.map((row, i) => ({ ...row, saving: prev[i].saving, deleting: prev[i].deleting })),
      );
      setNotice(records.length === 0 ? 'No schedules set for this server.' : '');
    } catch (err) {
      if (!stillShown(pier)) return;
      setError(errorText(err));
      setNotice('');
    }
    setLoading(false);
  }, []);

  useEffect(() => {
    void load(pierPath);
  }, [load, pierPath]);

  useBridgeEvent<ScheduleUpdatedPayload>('memory-schedule-updated', (payload) => {
    if (payload?.pierPath === pierPath) void load(pierPath);
  }, { key: pierPath });

  useLayoutEffect(() => {
    const el = rootRef.current;
    if (!el) return;
    const measure = () => setLayout(scheduleLayoutFor(el.getBoundingClientRect().width));
    measure();
    if (typeof ResizeObserver !== 'undefined') {
      const observer = new ResizeObserver(measure);
      observer.observe(el);
      return () => observer.disconnect();
    }
    window.addEventListener('resize', measure);
    return () => window.removeEventListener('resize', measure);
  }, []);

  const edit = (id: MemoryOp, patch: Partial<ScheduleRow>) => patchRow(id, { ...patch, error: '' });

  // A save or a clear: only its own row is busy meanwhile, and a refusal stays with that row.
  const rowAction = async (
    row: ScheduleRow,
    busy: 'saving' | 'deleting',
    start: Partial<ScheduleRow>,
    send: (pier: string) => Promise<unknown>,
    doneNotice: string,
  ) => {
    const pier = pierPath;
    setError('');
    setNotice('');
    patchRow(row.id, { ...start, [busy]: true, lastError: '', error: '' });
    try {
      await send(pier);
      if (!stillShown(pier)) return;
      await load(pier);
      if (stillShown(pier)) setNotice(doneNotice);
    } catch (err) {
      if (!stillShown(pier)) return;
      const text = errorText(err);
      patchRow(row.id, { lastStatus: 'error', lastError: text, error: text });
    } finally {
      if (stillShown(pier)) patchRow(row.id, { [busy]: false });
    }
  };

  const save = (row: ScheduleRow, op: ScheduleOperation) => {
    const intervalDays = intervalToSend(row.intervalDays);
    const startTime = normalize_start_time(row.startTime);
    return rowAction(
      row,
      'saving',
      { intervalDays, startTime },
      (pier) =>
        invoke('set_memory_schedule', {
          schedule: { pierPath: pier, op: row.id, intervalDays, enabled: row.enabled, startTime },
        }),
      `${op.label} schedule saved.`,
    );
  };

  const clear = (row: ScheduleRow, op: ScheduleOperation) =>
    rowAction(
      row,
      'deleting',
      {},
      (pier) => invoke('clear_memory_schedule', { pierPath: pier, op: row.id }),
      `${op.label} schedule removed.`,
    );

  const clearAll = async () => {
    const pier = pierPath;
    setLoading(true);
    setError('');
    setNotice('');
    try {
      await invoke('clear_all_memory_schedules_for_ship', { pierPath: pier });
      if (!stillShown(pier)) return;
      await load(pier);
      if (stillShown(pier)) setNotice('All schedules removed for this server.');
    } catch (err) {
      if (!stillShown(pier)) return;
      setError(errorText(err));
      setLoading(false);
    }
  };

  const anySchedule = rows.some((row) => row.hasSchedule);
  const controlsFor = (row: ScheduleRow, op: ScheduleOperation) =>
    rowControls({
      row,
      busy: loading || row.saving || row.deleting,
      onEdit: (patch) => edit(row.id, patch),
      onSave: () => void save(row, op),
      onClear: () => void clear(row, op),
    });

  return (
    <div ref={rootRef} className="schedule-panel">
      <div className="schedule-kicker">Memory Scheduler</div>
      <div className="schedule-header">
        <div className="schedule-who">
          <div className="schedule-heading">Maintenance by operation</div>
          <div className="schedule-ship-line">
            {ship.name} - {ship.pierPath}
          </div>
        </div>
        <button
          type="button"
          className="action-button danger-button"
          disabled={loading || !anySchedule}
          onClick={() => void clearAll()}
        >
          Clear all
        </button>
      </div>
      <StatusLine loading={loading} error={error} notice={notice} />
      {layout === 'cards' ? (
        <div className="schedule-cards">
          {SCHEDULE_OPERATIONS.map((op, i) => (
            <ScheduleCard key={op.id} op={op} controls={controlsFor(rows[i], op)} />
          ))}
        </div>
      ) : (
        <div className="schedule-table-frame">
          <table className="schedule-table">
            <thead>
              <tr>
                {TABLE_HEADINGS.map((heading) => (
                  <th key={heading}>{heading}</th>
                ))}
              </tr>
            </thead>
            <tbody>
              {SCHEDULE_OPERATIONS.map((op, i) => (
                <ScheduleTableRow
                  key={op.id}
                  op={op}
                  controls={controlsFor(rows[i], op)}
                />
              ))}
            </tbody>
          </table>
        </div>
      )}
    </div>
  );
}

const TABLE_HEADINGS = [
  'Operation',
  'Every N days',
  'Start time',
  'Enabled',
  'Last run',
  'Next run',
  'Status',
  'Actions',
];

function StatusLine({ loading, error, notice }: { loading: boolean; error: string; notice: string }) {
  let text = '';
  let tone = '';
  if (loading) {
    text = 'Loading schedules...';
    tone = 'is-loading';
  } else if (error) {
    text = error;
    tone = 'is-error';
  } else if (notice) {
    text = notice;
    tone = 'is-notice';
  } else {
    return null;
  }
  return (
    <div role="status" className={`schedule-status ${tone}`}>
      {text}
    </div>
  );
}

interface RowControlsInput {
  row: ScheduleRow;
  busy: boolean;
  onEdit: (patch: Partial<ScheduleRow>) => void;
  onSave: () => void;
  onClear: () => void;
}

// The controls of one operation, which the card and the table layouts each place their own way.
interface Controls {
  interval: ReactNode;
  startTime: ReactNode;
  enabled: ReactNode;
  lastRun: ReactNode;
  nextRun: ReactNode;
  status: ReactNode;
  actions: ReactNode;
}

function rowControls({ row, busy, onEdit, onSave, onClear }: RowControlsInput): Controls {
  const pill = (days: number) => (
    <button
      type="button"
      className={`interval-pill${row.intervalDays === days ? ' is-chosen' : ''}`}
      disabled={busy}
      onClick={() => onEdit({ intervalDays: days })}
    >
      {days}d
    </button>
  );
  return {
    interval: (
      <div className="interval-control">
        <IntervalField value={row.intervalDays} disabled={busy} onValue={(intervalDays) => onEdit({ intervalDays })} />
        <div className="interval-pills">
          {pill(1)}
          {pill(7)}
        </div>
      </div>
    ),
    startTime: (
      <input
        type="time"
        className="schedule-field"
        aria-label="Start time"
        step={60}
        disabled={busy}
        value={row.startTime}
        onChange={(e) => onEdit({ startTime: normalize_start_time(e.target.value) })}
      />
    ),
    enabled: (
      <label className="schedule-enabled">
        <input
          type="checkbox"
          disabled={busy}
          checked={row.enabled}
          onChange={(e) => onEdit({ enabled: e.target.checked })}
        />
        {row.enabled ? 'Active' : 'Paused'}
      </label>
    ),
    lastRun: <span className="schedule-run-time">{format_schedule_time(row.lastRunAt)}</span>,
    nextRun: <span className="schedule-run-time">{format_schedule_time(row.nextRunAt)}</span>,
    status: (
      <div className="schedule-status-cell">
        <span className={`schedule-badge tone-${schedule_badge_tone(row)}`}>{schedule_status_label(row)}</span>
        {row.lastError && !row.error && <span className="schedule-row-error">{row.lastError}</span>}
        {row.error && <span className="schedule-row-error">{row.error}</span>}
      </div>
    ),
    actions: (
      <div className="schedule-actions">
        <button type="button" className="action-button save-button" disabled={busy} onClick={onSave}>
          {row.saving ? 'Saving...' : row.hasSchedule ? 'Update' : 'Save'}
        </button>
        <button
          type="button"
          className="action-button danger-button"
          disabled={busy || !row.hasSchedule}
          onClick={onClear}
        >
          {row.deleting ? 'Removing...' : 'Clear'}
        </button>
      </div>
    ),
  };
}

/** The value the interval field stands for: an emptied field counts as 0 until it is saved. */
function fieldDays(text: string): number {
  return text === '' ? 0 : Number(text);
}

/**
 * The interval field shows what is typed, while the row holds its number: emptying the field
 * and typing 14 shows 14, not 014. A new value from outside (a pill, a load, a save) replaces
 * the text.
 */
function IntervalField({
  value,
  disabled,
  onValue,
}: {
  value: number;
  disabled: boolean;
  onValue: (days: number) => void;
}) {
  const [text, setText] = useState(() => (Number.isNaN(value) ? '' : String(value)));
  useEffect(() => {
    if (!Object.is(fieldDays(text), value)) setText(Number.isNaN(value) ? '' : String(value));
    // Only a change of the row's value from outside rewrites the text.
  }, [value]);
  return (
    <input
      type="number"
      className="schedule-field"
      aria-label="Every N days"
      min={1}
      step={1}
      disabled={disabled}
      value={text}
      onChange={(e) => {
        setText(e.target.value);
        onValue(fieldDays(e.target.value));
      }}
    />
  );
}

function OperationName({ op }: { op: ScheduleOperation }) {
  return (
    <div>
      <div className="schedule-op-label">{op.label}</div>
      <div className="schedule-op-desc">{op.desc}</div>
    </div>
  );
}

function ScheduleCard({ op, controls: c }: { op: ScheduleOperation; controls: Controls }) {
  const field = (caption: string, control: ReactNode) => (
    <div className="schedule-card-field">
      <span className="schedule-caption">{caption}</span>
      {control}
    </div>
  );
  return (
    <div className="schedule-card" data-op={op.id}>
      <div className="schedule-card-top">
        <OperationName op={op} />
        {c.status}
      </div>
      <div className="schedule-card-grid">
        {field('Every N days', c.interval)}
        {field('Start time', c.startTime)}
        {field('Enabled', c.enabled)}
        {field('Last run', c.lastRun)}
        {field('Next run', c.nextRun)}
      </div>
      <div className="schedule-card-actions">{c.actions}</div>
    </div>
  );
}

function ScheduleTableRow({ op, controls: c }: { op: ScheduleOperation; controls: Controls }) {
  return (
    <tr data-op={op.id}>
      <td>
        <OperationName op={op} />
      </td>
      <td>{c.interval}</td>
      <td>{c.startTime}</td>
      <td>{c.enabled}</td>
      <td>{c.lastRun}</td>
      <td>{c.nextRun}</td>
      <td>{c.status}</td>
      <td>{c.actions}</td>
    </tr>
  );
}
