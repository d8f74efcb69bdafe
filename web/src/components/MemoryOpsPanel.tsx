import { useCallback, useEffect, useRef, useState } from 'react';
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
  command: 'pack_ship' | 'meld_ship' | 'roll_ship' | 'chop_ship';
  description: string;
  detail: string;
}

// Each operation's colours (accent, ground and border of its row while it runs) are the style
// sheet's `.memory-op-row.tone-{id}`.
export const memory_op_choices: readonly MemoryOpChoice[] = [
  {
    id: 'pack', label: 'Pack', command: 'pack_ship', description: 'Compact loom memory',
    detail: 'Stops & restarts server',
  },
  {
    id: 'meld', label: 'Meld', command: 'meld_ship', description: 'Deduplicate loom data',
    detail: 'Stops & restarts server',
  },
  {
    id: 'roll', label: 'Roll', command: 'roll_ship', description: 'Compact event log',
    detail: 'Stops & restarts server',
  },
  {
    id: 'chop', label: 'Chop', command: 'chop_ship', description: 'Trim old snapshots',
    detail: 'Run after roll — stops & restarts',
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

const BANNER_MARK: Record<Exclude<RunStatus, 'idle'>, string> = {
  running: '⟳ ',
  done: '✓ ',
  error: '✗ ',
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

function Banner({ section }: { section: Section }) {
  if (section.status === 'idle') return null;
  return (
    <div className={`memory-banner is-${section.status}`} role="status">
      <span className="memory-banner-mark">{BANNER_MARK[section.status]}</span>
      {section.message}
    </div>
  );
}

interface RowProps {
  label: string;
  description: string;
  detail: string;
  /** The row's colours: plain, or those of the active operation or the running update. */
  tone: 'plain' | 'pack' | 'meld' | 'roll' | 'chop' | 'updating';
  dimmed: boolean;
  button: { text: string; disabled: boolean; onClick: () => void };
}

function OpRow({ label, description, detail, tone, dimmed, button }: RowProps) {
  return (
    <div className={`memory-op-row tone-${tone}${dimmed ? ' is-dimmed' : ''}`}>
      <div className="memory-op-text">
        <span className="memory-op-label">{label}</span>
        <span className="memory-op-description">{description}</span>
        <span className="memory-op-detail">{detail}</span>
      </div>
      <button type="button" className="memory-op-run" disabled={button.disabled} onClick={button.onClick}>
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

  useBridgeEvent<MemoryOpDone>('memory-op-done', (p) => {
    if (p?.pier_path !== pierPath) return;
    if (p.success === true) endOp('done', `${p.op} complete - restart requested.`);
    else endOp('error', p.error ?? 'Operation failed');
  }, { key: pierPath });
  useBridgeEvent<RuntimeUpdateDone>('runtime-update-done', (p) => {
    if (p?.pier_path !== pierPath) return;
    if (p.success === true) endUpdate('done', 'Runtime update complete — restarting.');
    else endUpdate('error', p.error ?? 'Runtime update failed');
  }, { key: pierPath });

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
    <div className="memory-ops-panel">
      <div className="memory-heading">Memory Management</div>
      <Banner section={op} />
      <div className="memory-op-grid">
        {memory_op_choices.map((choice) => {
          const isActive = choice.id === active;
          return (
            <OpRow
              key={choice.id}
              label={choice.label}
              description={choice.description}
              detail={choice.detail}
              tone={isActive ? choice.id : 'plain'}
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
      <p className="memory-note">{OPS_NOTE}</p>
      <div className="memory-update">
        <div className="memory-heading">Runtime Update</div>
        <Banner section={update} />
        <OpRow
          label="Update Runtime"
          description="Download and install new urbit runtime"
          detail="Stops & restarts server"
          tone={updating ? 'updating' : 'plain'}
          dimmed={busy && !updating}
          button={{
            text: updating ? '…' : 'Run',
            disabled: busy || updating,
            onClick: runUpdate,
          }}
        />
      </div>
    </div>
  );
}
