import { useCallback, useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import { errorText, invoke } from '../bridge';
import {
  SCHEDULE_OPERATIONS,
  default_schedule_rows,
  format_schedule_time,
  interval_to_send,
  normalize_start_time,
  schedule_badge_tone,
  schedule_rows_from,
  schedule_status_label,
  type ScheduleOperation,
  type ScheduleRow,
} from '../schedules';
import type { MemoryOp, MemorySchedule, ShipInfo } from '../types';
import { useBridgeEvent } from '../useBridgeEvent';
import { actionButton } from './viewLayout';

export interface SchedulePanelProps {
  ship: ShipInfo;
}

// Narrower than this the eight table columns no longer fit, so each operation gets a card.
export const SCHEDULE_TABLE_MIN_WIDTH = 1100;

type Layout = 'table' | 'cards';

export function schedule_layout_for(width: number): Layout {
  return width < SCHEDULE_TABLE_MIN_WIDTH ? 'cards' : 'table';
}

interface ScheduleUpdatedPayload {
  pierPath?: string;
}

export function SchedulePanel({ ship }: SchedulePanelProps) {
  const pierPath = ship.pierPath;
  const [rows, setRows] = useState<ScheduleRow[]>(default_schedule_rows);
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
      const records = await invoke<MemorySchedule[]>('get_memory_schedules_for_ship', { pierPath: pier });
      if (!stillShown(pier)) return;
      const loaded = schedule_rows_from(records);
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

  useBridgeEvent<ScheduleUpdatedPayload>('memory-schedule-updated', pierPath, (payload) => {
    if (payload?.pierPath === pierPath) void load(pierPath);
  });

  useLayoutEffect(() => {
    const el = rootRef.current;
    if (!el) return;
    const measure = () => setLayout(schedule_layout_for(el.getBoundingClientRect().width));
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
    const intervalDays = interval_to_send(row.intervalDays);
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
    <div ref={rootRef} className="schedule-panel" style={panelStyle}>
      <div style={kickerStyle}>Memory Scheduler</div>
      <div style={headerStyle}>
        <div style={{ minWidth: 0 }}>
          <div style={headingStyle}>Maintenance by operation</div>
          <div style={shipLineStyle}>
            {ship.name} - {ship.pierPath}
          </div>
        </div>
        <button
          type="button"
          style={dangerButtonStyle(loading || !anySchedule)}
          disabled={loading || !anySchedule}
          onClick={() => void clearAll()}
        >
          Clear all
        </button>
      </div>
      <StatusLine loading={loading} error={error} notice={notice} />
      {layout === 'cards' ? (
        <div className="schedule-cards" style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
          {SCHEDULE_OPERATIONS.map((op, i) => (
            <ScheduleCard key={op.id} op={op} controls={controlsFor(rows[i], op)} />
          ))}
        </div>
      ) : (
        <div className="schedule-table-frame" style={tableFrameStyle}>
          <table style={tableStyle}>
            <thead>
              <tr>
                {TABLE_HEADINGS.map((heading) => (
                  <th key={heading} style={thStyle}>
                    {heading}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {SCHEDULE_OPERATIONS.map((op, i) => (
                <ScheduleTableRow
                  key={op.id}
                  op={op}
                  last={i === SCHEDULE_OPERATIONS.length - 1}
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
  let tone: CSSProperties = {};
  if (loading) {
    text = 'Loading schedules...';
    tone = { background: 'var(--color-bg-hover)', borderColor: 'var(--color-border)', color: '#93c5fd' };
  } else if (error) {
    text = error;
    tone = { background: '#2b0b0b', borderColor: '#7f1d1d', color: '#fca5a5' };
  } else if (notice) {
    text = notice;
    tone = { background: '#052e1a', borderColor: '#14532d', color: '#86efac' };
  } else {
    return null;
  }
  return (
    <div role="status" className="schedule-status" style={{ ...statusLineStyle, ...tone }}>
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
  const tone = schedule_badge_tone(row);
  const label = schedule_status_label(row);
  const pill = (days: number) => (
    <button
      type="button"
      disabled={busy}
      onClick={() => onEdit({ intervalDays: days })}
      style={pillStyle(row.intervalDays === days)}
    >
      {days}d
    </button>
  );
  const clearDisabled = busy || !row.hasSchedule;
  return {
    interval: (
      <div style={{ display: 'flex', flexDirection: 'column', gap: 6, maxWidth: 140 }}>
        <input
          type="number"
          aria-label="Every N days"
          min={1}
          step={1}
          disabled={busy}
          value={Number.isNaN(row.intervalDays) ? '' : row.intervalDays}
          onChange={(e) => onEdit({ intervalDays: e.target.value === '' ? 0 : Number(e.target.value) })}
          style={fieldStyle}
        />
        <div style={{ display: 'flex', gap: 6 }}>
          {pill(1)}
          {pill(7)}
        </div>
      </div>
    ),
    startTime: (
      <input
        type="time"
        aria-label="Start time"
        step={60}
        disabled={busy}
        value={row.startTime}
        onChange={(e) => onEdit({ startTime: normalize_start_time(e.target.value) })}
        style={fieldStyle}
      />
    ),
    enabled: (
      <label style={enabledStyle}>
        <input
          type="checkbox"
          disabled={busy}
          checked={row.enabled}
          onChange={(e) => onEdit({ enabled: e.target.checked })}
        />
        {row.enabled ? 'Active' : 'Paused'}
      </label>
    ),
    lastRun: (
      <span style={runTimeStyle}>
        {format_schedule_time(row.lastRunAt)}
      </span>
    ),
    nextRun: (
      <span style={runTimeStyle}>
        {format_schedule_time(row.nextRunAt)}
      </span>
    ),
    status: (
      <div style={{ display: 'flex', flexDirection: 'column', alignItems: 'flex-start', gap: 4 }}>
        <span
          className="schedule-badge"
          style={{ ...badgeStyle, borderColor: tone.border, background: tone.background, color: tone.text }}
        >
          {label}
        </span>
        {row.lastError && !row.error && <span style={rowErrorStyle}>{row.lastError}</span>}
        {row.error && <span style={rowErrorStyle}>{row.error}</span>}
      </div>
    ),
    actions: (
      <div style={{ display: 'flex', gap: 8, flexWrap: 'wrap' }}>
        <button type="button" disabled={busy} onClick={onSave} style={saveButtonStyle(busy)}>
          {row.saving ? 'Saving...' : row.hasSchedule ? 'Update' : 'Save'}
        </button>
        <button type="button" disabled={clearDisabled} onClick={onClear} style={dangerButtonStyle(clearDisabled)}>
          {row.deleting ? 'Removing...' : 'Clear'}
        </button>
      </div>
    ),
  };
}

function OperationName({ op }: { op: ScheduleOperation }) {
  return (
    <div>
      <div style={{ fontSize: 13, fontWeight: 700, color: 'var(--color-text-primary)' }}>{op.label}</div>
      <div style={{ fontSize: 10, color: 'var(--color-text-tertiary)', marginTop: 2 }}>{op.desc}</div>
    </div>
  );
}

function ScheduleCard({ op, controls: c }: { op: ScheduleOperation; controls: Controls }) {
  const field = (caption: string, control: ReactNode) => (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 6, minWidth: 0 }}>
      <span style={captionStyle}>{caption}</span>
      {control}
    </div>
  );
  return (
    <div className="schedule-card" data-op={op.id} style={cardStyle}>
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'flex-start', gap: 12 }}>
        <OperationName op={op} />
        {c.status}
      </div>
      <div style={cardGridStyle}>
        {field('Every N days', c.interval)}
        {field('Start time', c.startTime)}
        {field('Enabled', c.enabled)}
        {field('Last run', c.lastRun)}
        {field('Next run', c.nextRun)}
      </div>
      <div style={{ marginTop: 12 }}>{c.actions}</div>
    </div>
  );
}

function ScheduleTableRow({ op, last, controls: c }: { op: ScheduleOperation; last: boolean; controls: Controls }) {
  const td = (content: ReactNode) => (
    <td style={{ ...tdStyle, borderBottom: last ? 'none' : '1px solid var(--color-border)' }}>{content}</td>
  );
  return (
    <tr data-op={op.id}>
      {td(<OperationName op={op} />)}
      {td(c.interval)}
      {td(c.startTime)}
      {td(c.enabled)}
      {td(c.lastRun)}
      {td(c.nextRun)}
      {td(c.status)}
      {td(c.actions)}
    </tr>
  );
}

const panelStyle: CSSProperties = {
  padding: '12px 16px',
  borderBottom: '1px solid var(--color-border)',
  background: 'var(--color-bg-primary)',
  color: 'var(--color-text-primary)',
};

const kickerStyle: CSSProperties = {
  fontSize: 10,
  fontWeight: 600,
  textTransform: 'uppercase',
  letterSpacing: '0.08em',
  color: 'var(--color-text-tertiary)',
  marginBottom: 6,
};

const headerStyle: CSSProperties = {
  display: 'flex',
  justifyContent: 'space-between',
  alignItems: 'flex-start',
  gap: 12,
  marginBottom: 12,
};

const headingStyle: CSSProperties = { fontSize: 15, fontWeight: 700, color: 'var(--color-text-primary)' };

const shipLineStyle: CSSProperties = {
  fontSize: 11,
  color: 'var(--color-text-secondary)',
  wordBreak: 'break-all',
  marginTop: 2,
};

const statusLineStyle: CSSProperties = {
  borderRadius: 6,
  border: '1px solid',
  fontSize: 12,
  padding: '7px 10px',
  marginBottom: 10,
};

const cardStyle: CSSProperties = {
  borderRadius: 10,
  border: '1px solid var(--color-border)',
  background: 'var(--color-bg-secondary)',
  padding: 14,
};

const cardGridStyle: CSSProperties = {
  display: 'grid',
  gridTemplateColumns: 'repeat(auto-fill, minmax(180px, 1fr))',
  gap: 12,
  marginTop: 14,
};

const captionStyle: CSSProperties = {
  fontSize: 10,
  fontWeight: 700,
  textTransform: 'uppercase',
  letterSpacing: '0.06em',
  color: 'var(--color-text-secondary)',
};

const tableFrameStyle: CSSProperties = {
  overflowX: 'auto',
  borderRadius: 10,
  border: '1px solid var(--color-border)',
  background: 'var(--color-bg-secondary)',
};

const tableStyle: CSSProperties = { width: '100%', minWidth: 1120, borderCollapse: 'collapse' };

const thStyle: CSSProperties = {
  textAlign: 'left',
  fontSize: 11,
  fontWeight: 600,
  letterSpacing: '0.04em',
  textTransform: 'uppercase',
  color: 'var(--color-text-secondary)',
  padding: '12px 14px',
  background: 'var(--color-bg-tertiary)',
  borderBottom: '1px solid var(--color-border)',
};

const tdStyle: CSSProperties = { padding: 14, verticalAlign: 'top' };

const fieldStyle: CSSProperties = {
  borderRadius: 6,
  border: '1px solid var(--color-border)',
  background: 'var(--color-bg-hover)',
  color: 'var(--color-text-primary)',
  padding: '7px 8px',
  fontSize: 12,
  width: '100%',
  fontFamily: 'inherit',
  colorScheme: 'inherit',
};

const enabledStyle: CSSProperties = {
  display: 'inline-flex',
  alignItems: 'center',
  gap: 6,
  fontSize: 12,
  color: 'var(--color-text-secondary)',
  cursor: 'pointer',
};

const runTimeStyle: CSSProperties = { fontSize: 11, color: 'var(--color-text-secondary)', whiteSpace: 'nowrap' };

const badgeStyle: CSSProperties = {
  display: 'inline-block',
  border: '1px solid',
  borderRadius: 999,
  fontSize: 11,
  fontWeight: 700,
  padding: '4px 10px',
  whiteSpace: 'nowrap',
};

// The light red text sits on a dark red ground of its own, so it reads in the light theme too.
const rowErrorStyle: CSSProperties = {
  fontSize: 11,
  color: '#fecaca',
  fontWeight: 500,
  background: '#2b0b0b',
  border: '1px solid #7f1d1d',
  borderRadius: 6,
  padding: '4px 8px',
  maxWidth: 260,
  overflowWrap: 'anywhere',
};

function pillStyle(active: boolean): CSSProperties {
  return {
    borderRadius: 999,
    border: `1px solid ${active ? 'var(--color-blue-primary)' : 'var(--color-border)'}`,
    background: active ? 'var(--color-blue-active)' : 'var(--color-bg-hover)',
    color: active ? 'var(--color-blue-light)' : 'var(--color-text-secondary)',
    fontSize: 11,
    padding: '4px 10px',
    cursor: 'pointer',
    fontFamily: 'inherit',
  };
}

function saveButtonStyle(disabled: boolean): CSSProperties {
  return {
    ...actionButton,
    border: '1px solid var(--color-blue-primary)',
    background: 'var(--color-blue-active)',
    color: 'var(--color-blue-light)',
    cursor: disabled ? 'not-allowed' : 'pointer',
    opacity: disabled ? 0.6 : 1,
  };
}

// "Clear" and "Clear all": red while they can act, grey while they cannot.
function dangerButtonStyle(disabled: boolean): CSSProperties {
  return disabled
    ? {
        ...actionButton,
        border: '1px solid var(--color-border)',
        background: 'var(--color-bg-hover)',
        color: 'var(--color-text-tertiary)',
        cursor: 'not-allowed',
      }
    : { ...actionButton, border: '1px solid #7f1d1d', background: '#2b0b0b', color: '#fecaca', cursor: 'pointer' };
}
