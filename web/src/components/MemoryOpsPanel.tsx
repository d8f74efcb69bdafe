import { useCallback, useEffect, useRef, useState, type CSSProperties } from 'react';
import { errorText, invoke } from '../bridge';
import { useBridgeEvent } from '../useBridgeEvent';
import type { ShipInfo } from '../types';

export interface MemoryOpsPanelProps {
  ship: ShipInfo;
}

export type MemoryOpId = 'pack' | 'meld' | 'roll' | 'chop';
export type RunStatus = 'idle' | 'running' | 'done' | 'error';

interface MemoryOpChoice {
  id: MemoryOpId;
  label: string;
  command: string;
  description: string;
  detail: string;
  accent: string;
  background: string;
  border: string;
}

export const memory_op_choices: readonly MemoryOpChoice[] = [
  {
    id: 'pack', label: 'Pack', command: 'pack_ship', description: 'Compact loom memory',
    detail: 'Stops & restarts server', accent: '#f59e0b', background: '#1c1107', border: '#451a03',
  },
  {
    id: 'meld', label: 'Meld', command: 'meld_ship', description: 'Deduplicate loom data',
    detail: 'Stops & restarts server', accent: '#f59e0b', background: '#1c1107', border: '#451a03',
  },
  {
    id: 'roll', label: 'Roll', command: 'roll_ship', description: 'Compact event log',
    detail: 'Stops & restarts server', accent: '#818cf8', background: '#0f0e1f', border: '#312e81',
  },
  {
    id: 'chop', label: 'Chop', command: 'chop_ship', description: 'Trim old snapshots',
    detail: 'Run after roll — stops & restarts', accent: '#818cf8', background: '#0f0e1f',
    border: '#312e81',
  },
];

const OPS_NOTE =
  'All ops stop the server, run the binary, then restart automatically in the backend. ' +
  'Check the terminal for progress. Run chop after roll.';

export const DONE_BANNER_MS = 2_500;
export const ERROR_BANNER_MS = 6_000;

interface MemoryOpDone {
  pier_path: string;
  op: string;
  success: boolean;
  error: string | null;
}

interface RuntimeUpdateDone {
  pier_path: string;
  success: boolean;
  error: string | null;
}

const BANNER_LOOK: Record<Exclude<RunStatus, 'idle'>, { bg: string; border: string; text: string; mark: string }> = {
  running: { bg: '#0c1a2e', border: '#1e3a5f', text: '#93c5fd', mark: '⟳ ' },
  done: { bg: '#022c22', border: '#064e3b', text: '#10b981', mark: '✓ ' },
  error: { bg: '#1c0a0a', border: '#7f1d1d', text: '#f87171', mark: '✗ ' },
};

interface Section {
  status: RunStatus;
  message: string;
}

const IDLE: Section = { status: 'idle', message: '' };

type SetSection = (next: Section, idleAfterMs?: number, onIdle?: () => void) => void;

/**
 * One banner's state with its one pending return to idle. Every new status cancels the pending
 * timer, so a banner left from an earlier result never ends a run that started after it.
 */
function useSection(): [Section, SetSection] {
  const [section, setSection] = useState<Section>(IDLE);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const cancel = useCallback(() => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  }, []);
  useEffect(() => cancel, [cancel]);
  const set = useCallback<SetSection>(
    (next, idleAfterMs, onIdle) => {
      cancel();
      setSection(next);
      if (idleAfterMs === undefined) return;
      timer.current = setTimeout(() => {
        timer.current = null;
        setSection(IDLE);
        onIdle?.();
      }, idleAfterMs);
    },
    [cancel],
  );
  return [section, set];
}

// The panel sits on a dark ground of its own in both themes, like the terminal, so its fixed
// colours read the same whichever theme the card follows.
const panelStyle: CSSProperties = {
  padding: '12px 16px',
  borderBottom: '1px solid #1e293b',
  background: '#060b14',
  display: 'flex',
  flexDirection: 'column',
  gap: 10,
};

const headingStyle: CSSProperties = {
  fontSize: 10,
  fontWeight: 600,
  textTransform: 'uppercase',
  letterSpacing: '0.08em',
  color: '#475569',
};

function Banner({ section }: { section: Section }) {
  if (section.status === 'idle') return null;
  const look = BANNER_LOOK[section.status];
  return (
    <div
      className={`memory-banner is-${section.status}`}
      role="status"
      style={{
        fontSize: 12,
        border: `1px solid ${look.border}`,
        borderRadius: 6,
        padding: '7px 12px',
        background: look.bg,
        color: look.text,
        whiteSpace: 'pre-wrap',
        wordBreak: 'break-word',
      }}
    >
      <span style={{ fontSize: 13 }}>{look.mark}</span>
      {section.message}
    </div>
  );
}

interface RowProps {
  label: string;
  description: string;
  detail: string;
  labelColor: string;
  background: string;
  border: string;
  dimmed: boolean;
  button: { text: string; disabled: boolean; style?: CSSProperties; onClick: () => void };
}

function OpRow({ label, description, detail, labelColor, background, border, dimmed, button }: RowProps) {
  return (
    <div
      className="memory-op-row"
      style={{
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'space-between',
        gap: 10,
        padding: '9px 12px',
        borderRadius: 6,
        background,
        border: `1px solid ${border}`,
        opacity: dimmed ? 0.38 : 1,
        transition: 'opacity 0.15s',
      }}
    >
      <div style={{ display: 'flex', flexDirection: 'column', gap: 2, minWidth: 0 }}>
        <span style={{ fontSize: 13, fontWeight: 700, color: labelColor }}>{label}</span>
        <span style={{ fontSize: 11, color: '#64748b' }}>{description}</span>
        <span style={{ fontSize: 10, color: '#334155' }}>{detail}</span>
      </div>
      <button
        type="button"
        disabled={button.disabled}
        onClick={button.onClick}
        style={{
          flexShrink: 0,
          minWidth: 44,
          padding: '5px 12px',
          fontSize: 12,
          fontWeight: 600,
          fontFamily: 'inherit',
          borderRadius: 5,
          border: '1px solid #334155',
          background: '#0f172a',
          color: '#e2e8f0',
          cursor: button.disabled ? 'not-allowed' : 'pointer',
          ...button.style,
        }}
      >
        {button.text}
      </button>
    </div>
  );
}

export function MemoryOpsPanel({ ship }: MemoryOpsPanelProps) {
  const pierPath = ship.pierPath;
  const [op, setOp] = useSection();
  const [active, setActive] = useState<MemoryOpId | null>(null);
  const [update, setUpdate] = useSection();
  const busy = op.status === 'running';
  // A refusal that arrives after the panel was handed another pier belongs to the old one.
  const shownPier = useRef(pierPath);
  shownPier.current = pierPath;

  const endOp = useCallback(
    (status: 'done' | 'error', message: string) =>
      setOp({ status, message }, status === 'done' ? DONE_BANNER_MS : ERROR_BANNER_MS, () =>
        setActive(null),
      ),
    [setOp],
  );
  const endUpdate = useCallback(
    (status: 'done' | 'error', message: string) =>
      setUpdate({ status, message }, status === 'done' ? DONE_BANNER_MS : ERROR_BANNER_MS),
    [setUpdate],
  );

  // A run and its banner belong to one pier: what another pier left here is not shown.
  useEffect(() => {
    setOp(IDLE);
    setUpdate(IDLE);
    setActive(null);
  }, [pierPath, setOp, setUpdate]);

  useBridgeEvent<MemoryOpDone>('memory-op-done', pierPath, (p) => {
    if (p?.pier_path !== pierPath) return;
    if (p.success === true) endOp('done', `${p.op} complete - restart requested.`);
    else endOp('error', p.error ?? 'Operation failed');
  });
  useBridgeEvent<RuntimeUpdateDone>('runtime-update-done', pierPath, (p) => {
    if (p?.pier_path !== pierPath) return;
    if (p.success === true) endUpdate('done', 'Runtime update complete — restarting.');
    else endUpdate('error', p.error ?? 'Runtime update failed');
  });

  const runOp = (choice: MemoryOpChoice) => {
    if (busy) return;
    setActive(choice.id);
    setOp({ status: 'running', message: `Stopping server and running ${choice.label}…` });
    invoke(choice.command, { pierPath }).catch((err: unknown) => {
      if (shownPier.current === pierPath) endOp('error', errorText(err));
    });
  };

  const updating = update.status === 'running';
  const runUpdate = () => {
    if (busy || updating) return;
    setUpdate({ status: 'running', message: 'Stopping server and running runtime update…' });
    invoke('runtime_update', { pierPath }).catch((err: unknown) => {
      if (shownPier.current === pierPath) endUpdate('error', errorText(err));
    });
  };

  return (
    <div className="memory-ops-panel" style={panelStyle}>
      <div style={headingStyle}>Memory Management</div>
      <Banner section={op} />
      <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', gap: 8 }}>
        {memory_op_choices.map((choice) => {
          const isActive = choice.id === active;
          return (
            <OpRow
              key={choice.id}
              label={choice.label}
              description={choice.description}
              detail={choice.detail}
              labelColor={isActive ? choice.accent : '#e2e8f0'}
              background={isActive ? choice.background : '#080d16'}
              border={isActive ? choice.border : '#1e293b'}
              dimmed={busy && !isActive}
              button={{
                text: busy && isActive ? '…' : 'Run',
                disabled: busy,
                onClick: () => runOp(choice),
              }}
            />
          );
        })}
      </div>
      <p style={{ fontSize: 10, color: '#334155', lineHeight: 1.5 }}>{OPS_NOTE}</p>
      <div
        style={{
          borderTop: '1px solid #1e293b',
          paddingTop: 10,
          display: 'flex',
          flexDirection: 'column',
          gap: 10,
        }}
      >
        <div style={headingStyle}>Runtime Update</div>
        <Banner section={update} />
        <OpRow
          label="Update Runtime"
          description="Download and install new urbit runtime"
          detail="Stops & restarts server"
          labelColor={updating ? '#34d399' : '#e2e8f0'}
          background={updating ? '#022c22' : '#080d16'}
          border={updating ? '#065f46' : '#1e293b'}
          dimmed={busy && !updating}
          button={{
            text: updating ? '…' : 'Run',
            disabled: busy || updating,
            style: updating ? { color: '#34d399', background: '#022c22' } : undefined,
            onClick: runUpdate,
          }}
        />
      </div>
    </div>
  );
}
