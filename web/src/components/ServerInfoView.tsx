import { useEffect, useRef, useState } from 'react';
import { errorText, invoke } from '../bridge';
import { CODE_SHOWN_MS, copyText } from '../clipboard';
import { loom_choice_for } from '../loom';
import { useShipSelection } from '../selection';
import { serverInfoFields, shipDisplayName, statusBadge } from '../serverInfo';
import type { LoomValue, Refusal, ShipInfo } from '../types';
import { useBridgeEvent } from '../useBridgeEvent';
import { useSigil, type SigilState } from '../useSigil';
import { useArming } from '../useArming';
import { useTimers } from '../useTimers';
import { EmptyViewBlock } from './EmptyViewBlock';
import { IconBox } from './IconBox';
import { LoomSelector } from './LoomSelector';
import { ServerSelector } from './ServerSelector';

export interface ServerInfoViewProps {
  ships: ShipInfo[];
  /** These three answer with the core's refusal, which the ship's panel then shows. */
  onStop: (pierPath: string) => Promise<Refusal>;
  onRestart: (pierPath: string, loom: LoomValue) => Promise<Refusal>;
  onDelete: (pierPath: string) => Promise<Refusal>;
  onRemove: (pierPath: string) => void;
  onCheckForUpdates?: () => void;
  checkingUpdate: boolean;
}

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
function useRuntimeUpdates(shownPier: string | null) {
  const [states, setStates] = useState<ReadonlyMap<string, RuntimeUpdateState>>(() => new Map());
  const after = useTimers();
  // Each success restarts its pier's 5 s; an earlier timer must not take the newer mark away.
  const markGeneration = useRef(new Map<string, number>());

  const patch = (pierPath: string, change: Partial<RuntimeUpdateState>) =>
    setStates((prev) => new Map(prev).set(pierPath, { ...(prev.get(pierPath) ?? NOT_UPDATING), ...change }));

  // Listened to for as long as the view is shown, so the end of an update is never missed.
  useBridgeEvent<RuntimeUpdateDone>('runtime-update-done', (payload) => {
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
  }, { key: shownPier ?? '', enabled: shownPier !== null });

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
  const updates = useRuntimeUpdates(ship?.pierPath ?? null);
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
    <div className="server-info-view one-ship-view">
      <div className="view-head">
        <div className="view-intro">
          <h2 className="info-title">Server Information</h2>
          <p className="info-intro">
            Review folder names, Azimuth names, ports, process IDs, versions, and runtime paths for each
            server.
          </p>
          <div className="info-logs-row">
            <button type="button" className="action-button plain-button" onClick={() => void openLogsFolder()}>
              Open Logs Folder
            </button>
            {logsError && <span className="info-error">{logsError}</span>}
          </div>
        </div>
        <ServerSelector ships={ships} value={ship.pierPath} onChange={select} optionText={shipDisplayName} />
      </div>
      <div className="info-panel-grid">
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
  const stop = useArming();
  const remove = useArming();
  const del = useArming();
  // The core's refusal of the panel's last stop, restart or delete, until one of them goes
  // through.
  const [refusal, setRefusal] = useState('');
  const act = (action: () => Promise<Refusal>) => {
    void action().then((refused) => setRefusal(refused ?? ''));
  };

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
  }, [running, disarmRemove, disarmDelete]);

  const copyCode = () => {
    copyText(viewCode);
    setCodeShown(true);
    after(() => setCodeShown(false), CODE_SHOWN_MS);
  };

  const recode = async () => {
    setRecodeError('');
    setRecoding(true);
    try {
      setViewCode(await invoke('recode', { pierPath }));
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

  const badge = statusBadge(status);
  const codeKnown = viewCode !== '';
  const updateLabel = update.updating ? 'Updating…' : update.updated ? 'Updated ✓' : 'Update Runtime';
  const icon = (ship.shipIcon ?? '').trim();
  const azimuthName = ship.azimuthName ?? '';

  return (
    <section className="server-info-panel">
      <div className="info-panel-head">
        <div className="info-panel-who">
          <div className="info-ship-title" title={shipDisplayName(ship)}>
            {shipDisplayName(ship)}
          </div>
          <div className="info-pier-path">{pierPath}</div>
          <div className="info-actions">
            <IconBox
              place="info"
              azimuthName={azimuthName}
              iconPath={icon}
              iconAlt={azimuthName ? `${azimuthName} icon` : 'Ship icon'}
              sigil={sigil.sigil}
              rendering={sigil.rendering}
            />
            <button
              type="button"
              className="action-button info-access-code"
              disabled={!codeKnown}
              title={codeKnown ? 'Click to copy access code' : 'Access code not available'}
              onClick={copyCode}
            >
              {!codeKnown ? 'Access code unavailable' : codeShown ? viewCode : '🔑 Access Code'}
            </button>
            <button
              type="button"
              className="action-button plain-button"
              disabled={!running || !codeKnown || recoding}
              onClick={() => void recode()}
            >
              {recoding ? 'Recoding...' : 'Recode'}
            </button>
            <button
              type="button"
              className={`action-button plain-button arm-button${remove.armed ? ' remove-armed' : ''}`}
              data-spare={remove.armed ? 'Remove from Zorvek' : 'Click again to remove'}
              disabled={running}
              title={running ? 'Stop the server before removing' : 'Remove from Zorvek without deleting the pier'}
              onClick={() => remove.press(() => void removeShip())}
            >
              {remove.armed ? 'Click again to remove' : 'Remove from Zorvek'}
            </button>
            <button
              type="button"
              className={`action-button plain-button arm-button${del.armed ? ' delete-armed' : ''}`}
              data-spare={del.armed ? 'Delete pier' : 'Click again to delete'}
              disabled={running}
              title={running ? 'Stop the server before deleting' : 'Delete the pier from disk'}
              onClick={() => del.press(() => act(() => props.onDelete(pierPath)))}
            >
              {del.armed ? 'Click again to delete' : 'Delete pier'}
            </button>
            {onCheckForUpdates && (
              <button
                type="button"
                className="action-button plain-button"
                disabled={checkingUpdate}
                onClick={onCheckForUpdates}
              >
                {checkingUpdate ? 'Checking…' : 'Check for Updates'}
              </button>
            )}
            <button
              type="button"
              className="action-button info-update-button"
              disabled={update.updating}
              title="Run .run next to update the urbit runtime"
              onClick={onUpdate}
            >
              {updateLabel}
            </button>
          </div>
          {refusal && (
            <div className="info-error" role="alert">
              {refusal}
            </div>
          )}
          {recodeError && <div className="info-error">{recodeError}</div>}
          {update.error && <div className="info-error">{update.error}</div>}
        </div>
        <span className={`info-status-badge is-${badge.tone}`}>{badge.label}</span>
      </div>
      {(status === 'running' || status === 'stopped') && (
        <div className="info-control-row">
          {running ? (
            <button
              type="button"
              className={`action-button info-stop-button arm-button${stop.armed ? ' is-armed' : ''}`}
              data-spare={stop.armed ? 'Stop' : 'Click again to stop'}
              onClick={() => stop.press(() => act(() => props.onStop(pierPath)))}
            >
              {stop.armed ? 'Click again to stop' : 'Stop'}
            </button>
          ) : (
            <>
              <LoomSelector value={loom} onChange={setLoom} purpose="restart" />
              <button
                type="button"
                className="action-button restart-button"
                onClick={() => act(() => props.onRestart(pierPath, loom))}
              >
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

function FieldGrid({ ship }: { ship: ShipInfo }) {
  return (
    <div className="info-fields">
      {serverInfoFields(ship).map(({ label, value }) => (
        <div key={label} className="info-field">
          <div className="info-field-label">{label}</div>
          <div className="info-field-value">{value}</div>
        </div>
      ))}
    </div>
  );
}
