import { useEffect, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import { errorText, invoke } from '../bridge';
import { copy_text } from '../clipboard';
import { loom_choice_for } from '../loom';
import { useShipSelection } from '../selection';
import { server_info_fields, ship_display_name, status_badge } from '../serverInfo';
import { icon_src, is_page_icon_path, sigil_src } from '../shipIcon';
import type { LoomValue, ShipInfo } from '../types';
import { useBridgeEvent } from '../useBridgeEvent';
import { useSigil, type SigilState } from '../useSigil';
import { useTimers } from '../useTimers';
import { EmptyViewBlock } from './EmptyViewBlock';
import { LoomSelector } from './LoomSelector';
import { ServerSelector } from './ServerSelector';
import { actionButton, oneShipViewStyle, viewHeadStyle, viewIntroStyle } from './viewLayout';

export interface ServerInfoViewProps {
  ships: ShipInfo[];
  onStop: (pierPath: string) => void;
  onRestart: (pierPath: string, loom: LoomValue) => void;
  onDelete: (pierPath: string) => void;
  onRemove: (pierPath: string) => void;
  onCheckForUpdates?: () => void;
  checkingUpdate: boolean;
}

export const ARM_MS = 3_000;
export const CODE_SHOWN_MS = 15_000;
export const UPDATED_MARK_MS = 5_000;
export const INFO_SIGIL_SIZE = 72;

export interface RuntimeUpdateState {
  updating: boolean;
  error: string;
  updated: boolean;
}

const NOT_UPDATING: RuntimeUpdateState = { updating: false, error: '', updated: false };

interface RuntimeUpdateDone {
  pier_path?: string;
  success?: boolean;
  error?: string | null;
}

/**
 * Runtime updates by pier. An update belongs to the pier it was started for: showing another
 * ship meanwhile shows that ship's own state, and the done event still lands on its pier.
 */
function useRuntimeUpdates() {
  const [states, setStates] = useState<ReadonlyMap<string, RuntimeUpdateState>>(() => new Map());
  const after = useTimers();
  // Each success restarts its pier's 5 s; an earlier timer must not take the newer mark away.
  const markGeneration = useRef(new Map<string, number>());

  const patch = (pierPath: string, change: Partial<RuntimeUpdateState>) =>
    setStates((prev) => new Map(prev).set(pierPath, { ...(prev.get(pierPath) ?? NOT_UPDATING), ...change }));

  // Listened to for as long as the view is shown, so the end of an update is never missed.
  useBridgeEvent<RuntimeUpdateDone>('runtime-update-done', '', (payload) => {
    const pierPath = payload?.pier_path;
    if (typeof pierPath !== 'string') return;
    if (payload.success === true) {
      const generation = (markGeneration.current.get(pierPath) ?? 0) + 1;
      markGeneration.current.set(pierPath, generation);
      patch(pierPath, { updating: false, error: '', updated: true });
      after(() => {
        if (markGeneration.current.get(pierPath) === generation) patch(pierPath, { updated: false });
      }, UPDATED_MARK_MS);
    } else {
      patch(pierPath, { updating: false, error: payload.error || 'Runtime update failed' });
    }
  });

  const start = async (pierPath: string) => {
    markGeneration.current.set(pierPath, (markGeneration.current.get(pierPath) ?? 0) + 1);
    patch(pierPath, { updating: true, error: '', updated: false });
    try {
      // Success only means the update has begun; runtime-update-done ends it.
      await invoke('runtime_update', { pierPath });
    } catch (err) {
      patch(pierPath, { updating: false, error: errorText(err) });
    }
  };

  return { of: (pierPath: string) => states.get(pierPath) ?? NOT_UPDATING, start };
}

export function ServerInfoView(props: ServerInfoViewProps) {
  const { ships } = props;
  const { ship, select } = useShipSelection(ships);
  const sigil = useSigil(ship?.azimuthName ?? '', ship?.pierPath ?? '', INFO_SIGIL_SIZE);
  const updates = useRuntimeUpdates();
  const [logsError, setLogsError] = useState('');

  if (!ship) {
    return (
      <EmptyViewBlock
        className="server-info-view"
        title="No servers available"
        text="Boot a server first, then its runtime information will appear here."
      />
    );
  }

  const openLogsFolder = async () => {
    setLogsError('');
    try {
      await invoke('open_ship_logs_folder');
    } catch (err) {
      setLogsError(errorText(err));
    }
  };

  return (
    <div className="server-info-view" style={oneShipViewStyle}>
      <div style={viewHeadStyle}>
        <div style={{ ...viewIntroStyle, gap: 8 }}>
          <h2 style={viewTitleStyle}>Server Information</h2>
          <p style={{ fontSize: 13, color: '#94a3b8', maxWidth: 720 }}>
            Review folder names, Azimuth names, ports, process IDs, versions, and runtime paths for each
            server.
          </p>
          <div style={{ display: 'flex', alignItems: 'center', gap: 10, flexWrap: 'wrap' }}>
            <button type="button" style={plainButton(false)} onClick={() => void openLogsFolder()}>
              Open Logs Folder
            </button>
            {logsError && <span style={errorTextStyle}>{logsError}</span>}
          </div>
        </div>
        <ServerSelector ships={ships} value={ship.pierPath} onChange={select} optionText={ship_display_name} />
      </div>
      {/* auto-fit: the one panel takes the whole row instead of its first column. */}
      <div style={{ display: 'grid', gridTemplateColumns: 'repeat(auto-fit, minmax(360px, 1fr))' }}>
        <ShipPanel
          // What counts as a change of the shown ship starts the panel afresh: the code, the
          // confirmations and the loom choice all belong to the ship as it was when shown.
          key={[ship.pierPath, ship.accessCode ?? '', ship.loomSize ?? ''].join('\u0000')}
          {...props}
          ship={ship}
          sigil={sigil}
          update={updates.of(ship.pierPath)}
          onUpdate={() => void updates.start(ship.pierPath)}
        />
      </div>
    </div>
  );
}

interface ShipPanelProps extends ServerInfoViewProps {
  ship: ShipInfo;
  sigil: SigilState;
  update: RuntimeUpdateState;
  onUpdate: () => void;
}

/** A confirmation that a second click within 3 s gives; the first click only arms it. */
function useArming(after: ReturnType<typeof useTimers>) {
  const [armed, setArmed] = useState(false);
  const generation = useRef(0);
  const press = (confirm: () => void) => {
    const g = ++generation.current;
    if (armed) {
      setArmed(false);
      confirm();
      return;
    }
    setArmed(true);
    after(() => {
      if (generation.current === g) setArmed(false);
    }, ARM_MS);
  };
  const disarm = () => {
    generation.current++;
    setArmed(false);
  };
  return { armed, press, disarm };
}

function ShipPanel(props: ShipPanelProps) {
  const { ship, sigil, update, onUpdate, onCheckForUpdates, checkingUpdate } = props;
  const { pierPath, status } = ship;
  const running = status === 'running';
  const after = useTimers();
  const [viewCode, setViewCode] = useState(ship.accessCode ?? '');
  const [codeShown, setCodeShown] = useState(false);
  const [recoding, setRecoding] = useState(false);
  const [recodeError, setRecodeError] = useState('');
  const [loom, setLoom] = useState<LoomValue>(() => loom_choice_for(ship.loomSize));
  const stop = useArming(after);
  const remove = useArming(after);
  const del = useArming(after);

  // The versions are stored in the ship record by the native side; the next re-read shows them.
  useEffect(() => {
    if (running) invoke('conn_get_version', { pierPath }).catch(() => {});
    // Only when the panel starts: a change of status alone asks for nothing.
  }, []);

  // A ship that starts running while remove or delete is armed must not be removed by the next
  // click: both stay off for a running ship.
  const { disarm: disarmRemove } = remove;
  const { disarm: disarmDelete } = del;
  useEffect(() => {
    if (!running) return;
    disarmRemove();
    disarmDelete();
  }, [running]);

  const copyCode = () => {
    copy_text(viewCode);
    setCodeShown(true);
    after(() => setCodeShown(false), CODE_SHOWN_MS);
  };

  const recode = async () => {
    setRecodeError('');
    setRecoding(true);
    try {
      setViewCode(await invoke<string>('recode', { pierPath }));
    } catch (err) {
      setRecodeError(errorText(err));
    }
    setRecoding(false);
  };

  const removeShip = async () => {
    try {
      await invoke('remove_ship', { pierPath });
    } catch {
      return;
    }
    props.onRemove(pierPath);
  };

  const badge = status_badge(status);
  const codeKnown = viewCode !== '';
  const updateLabel = update.updating ? 'Updating…' : update.updated ? 'Updated ✓' : 'Update Runtime';

  return (
    <section className="server-info-panel" style={panelStyle}>
      <div style={panelHeadStyle}>
        <div style={{ display: 'flex', flexDirection: 'column', gap: 6, minWidth: 0 }}>
          <div style={{ fontSize: 16, fontWeight: 700 }}>{ship_display_name(ship)}</div>
          <div style={{ fontSize: 11, color: 'var(--color-text-secondary)', wordBreak: 'break-all' }}>
            {pierPath}
          </div>
          <div style={{ display: 'flex', alignItems: 'center', gap: 8, flexWrap: 'wrap', marginTop: 6 }}>
            <IconBox ship={ship} sigil={sigil} />
            <button
              type="button"
              className="info-access-code"
              disabled={!codeKnown}
              title={codeKnown ? 'Click to copy access code' : 'Access code not available'}
              style={codeButtonStyle(codeKnown)}
              onClick={copyCode}
            >
              {!codeKnown ? 'Access code unavailable' : codeShown ? viewCode : '🔑 Access Code'}
            </button>
            <button
              type="button"
              disabled={!running || !codeKnown || recoding}
              style={plainButton(!running || !codeKnown || recoding)}
              onClick={() => void recode()}
            >
              {recoding ? 'Recoding...' : 'Recode'}
            </button>
            <button
              type="button"
              disabled={running}
              title={running ? 'Stop the server before removing' : 'Remove from Zorvek without deleting the pier'}
              style={remove.armed ? { ...plainButton(false), ...REMOVE_ARMED } : plainButton(running)}
              onClick={() => remove.press(() => void removeShip())}
            >
              {remove.armed ? 'Click again to remove' : 'Remove from Zorvek'}
            </button>
            <button
              type="button"
              disabled={running}
              title={running ? 'Stop the server before deleting' : 'Delete the pier from disk'}
              style={del.armed ? { ...plainButton(false), ...DELETE_ARMED } : plainButton(running)}
              onClick={() => del.press(() => props.onDelete(pierPath))}
            >
              {del.armed ? 'Click again to delete' : 'Delete pier'}
            </button>
            {onCheckForUpdates && (
              <button
                type="button"
                disabled={checkingUpdate}
                style={plainButton(checkingUpdate)}
                onClick={onCheckForUpdates}
              >
                {checkingUpdate ? 'Checking…' : 'Check for Updates'}
              </button>
            )}
            <button
              type="button"
              disabled={update.updating}
              title="Run .run next to update the urbit runtime"
              style={updateButtonStyle(update.updating)}
              onClick={onUpdate}
            >
              {updateLabel}
            </button>
          </div>
          {recodeError && <div style={errorTextStyle}>{recodeError}</div>}
          {update.error && <div style={errorTextStyle}>{update.error}</div>}
        </div>
        <span
          className="info-status-badge"
          style={{ ...badgeStyle, color: badge.text, background: badge.background, borderColor: badge.border }}
        >
          {badge.label}
        </span>
      </div>
      {(status === 'running' || status === 'stopped') && (
        <div style={controlRowStyle}>
          {running ? (
            <button
              type="button"
              style={stop.armed ? { ...STOP_LOOK, ...STOP_ARMED } : STOP_LOOK}
              onClick={() => stop.press(() => props.onStop(pierPath))}
            >
              {stop.armed ? 'Click again to stop' : 'Stop'}
            </button>
          ) : (
            <>
              <LoomSelector value={loom} onChange={setLoom} purpose="restart" />
              <button type="button" style={RESTART_LOOK} onClick={() => props.onRestart(pierPath, loom)}>
                Restart
              </button>
            </>
          )}
        </div>
      )}
      <FieldGrid ship={ship} />
    </section>
  );
}

function IconBox({ ship, sigil }: { ship: ShipInfo; sigil: SigilState }) {
  const azimuthName = ship.azimuthName ?? '';
  const icon = (ship.shipIcon ?? '').trim();
  let content: ReactNode;
  // The ships file is free text: only a picture of the page's own origin is loaded.
  if (icon !== '' && is_page_icon_path(icon)) {
    content = (
      <img src={icon_src(icon)} width={39} height={39} alt={azimuthName ? `${azimuthName} icon` : 'Ship icon'} />
    );
  } else if (sigil.sigil !== null) {
    content = (
      <img
        src={sigil_src(sigil.sigil)}
        width={39}
        height={39}
        alt={azimuthName ? `${azimuthName} sigil` : 'Urbit ship sigil'}
      />
    );
  } else {
    content = <span style={{ fontSize: 16 }}>{sigil.rendering ? '...' : '🛸'}</span>;
  }
  return (
    <div className="info-icon-box" title={azimuthName || 'Urbit ship'} style={iconBoxStyle}>
      {content}
    </div>
  );
}

function FieldGrid({ ship }: { ship: ShipInfo }) {
  return (
    <div className="info-fields" style={fieldGridStyle}>
      {server_info_fields(ship).map(({ label, value }) => (
        <div key={label} style={fieldCellStyle}>
          <div style={fieldLabelStyle}>{label}</div>
          <div style={fieldValueStyle}>{value}</div>
        </div>
      ))}
    </div>
  );
}

const viewTitleStyle: CSSProperties = {
  fontSize: 14,
  fontWeight: 700,
  textTransform: 'uppercase',
  letterSpacing: '0.08em',
  color: '#60a5fa',
};

// The light red text sits on a dark red ground of its own, so it reads in the light theme too.
const errorTextStyle: CSSProperties = {
  fontSize: 12,
  color: '#fca5a5',
  background: '#2b0b0b',
  border: '1px solid #7f1d1d',
  borderRadius: 6,
  padding: '4px 8px',
  alignSelf: 'flex-start',
  overflowWrap: 'anywhere',
};

const panelStyle: CSSProperties = {
  borderRadius: 14,
  border: '1px solid var(--color-border)',
  background: 'var(--field-cell-bg)',
  boxShadow: '0 18px 50px rgba(2, 6, 23, 0.35)',
  overflow: 'hidden',
};

const panelHeadStyle: CSSProperties = {
  display: 'flex',
  justifyContent: 'space-between',
  alignItems: 'flex-start',
  gap: 16,
  padding: '18px 20px',
};

const controlRowStyle: CSSProperties = {
  display: 'flex',
  alignItems: 'flex-end',
  gap: 12,
  flexWrap: 'wrap',
  padding: '14px 20px',
  borderTop: '1px solid var(--color-border)',
};

const iconBoxStyle: CSSProperties = {
  width: 51,
  height: 51,
  borderRadius: 8,
  display: 'flex',
  alignItems: 'center',
  justifyContent: 'center',
  flexShrink: 0,
  background: 'var(--color-bg-tertiary)',
  border: '1px solid var(--color-border)',
  overflow: 'hidden',
};

const badgeStyle: CSSProperties = {
  border: '1px solid',
  borderRadius: 999,
  padding: '4px 12px',
  fontSize: 12,
  fontWeight: 700,
  whiteSpace: 'nowrap',
};

const fieldGridStyle: CSSProperties = {
  display: 'grid',
  gridTemplateColumns: 'repeat(auto-fill, minmax(180px, 1fr))',
  borderTop: '1px solid var(--color-border)',
  // Clips the lines of the outer cells at the panel's edge.
  overflow: 'hidden',
};

const fieldCellStyle: CSSProperties = {
  // Each cell draws the lines on its right and below, so the unfilled end of the last row stays
  // plain rather than taking the line colour.
  boxShadow: '1px 0 0 var(--color-border), 0 1px 0 var(--color-border)',
  padding: '10px 14px',
  display: 'flex',
  flexDirection: 'column',
  gap: 4,
  minWidth: 0,
};

const fieldLabelStyle: CSSProperties = {
  fontSize: 10,
  fontWeight: 700,
  textTransform: 'uppercase',
  letterSpacing: '0.06em',
  color: '#60a5fa',
};

const fieldValueStyle: CSSProperties = {
  fontSize: 12,
  fontFamily: "'SF Mono', 'Fira Code', monospace",
  wordBreak: 'break-all',
  color: 'var(--color-text-primary)',
};

function plainButton(disabled: boolean): CSSProperties {
  return {
    ...actionButton,
    border: '1px solid var(--color-border)',
    background: 'var(--color-bg-hover)',
    color: 'var(--color-text-primary)',
    cursor: disabled ? 'not-allowed' : 'pointer',
    opacity: disabled ? 0.5 : 1,
  };
}

const REMOVE_ARMED: CSSProperties = { border: '1px solid #d97706', background: '#78350f', color: '#fcd34d' };
const DELETE_ARMED: CSSProperties = { border: '1px solid #dc2626', background: '#7f1d1d', color: '#fca5a5' };

function codeButtonStyle(enabled: boolean): CSSProperties {
  return {
    ...actionButton,
    fontFamily: "'SF Mono', 'Fira Code', monospace",
    maxWidth: 260,
    overflow: 'hidden',
    textOverflow: 'ellipsis',
    border: 'none',
    background: enabled ? '#0070f3' : '#0f172a',
    color: enabled ? '#ffffff' : '#64748b',
    cursor: enabled ? 'pointer' : 'not-allowed',
  };
}

function updateButtonStyle(updating: boolean): CSSProperties {
  return {
    ...actionButton,
    border: 'none',
    background: updating ? '#022c22' : '#059669',
    color: updating ? '#64748b' : '#ffffff',
    cursor: updating ? 'not-allowed' : 'pointer',
  };
}

const STOP_LOOK: CSSProperties = {
  ...actionButton,
  border: '1px solid #7f1d1d',
  background: 'transparent',
  color: '#f87171',
  cursor: 'pointer',
};
const STOP_ARMED: CSSProperties = { background: '#7f1d1d', color: '#fca5a5' };

const RESTART_LOOK: CSSProperties = {
  ...actionButton,
  border: 'none',
  background: '#10b981',
  color: '#000000',
  cursor: 'pointer',
};
