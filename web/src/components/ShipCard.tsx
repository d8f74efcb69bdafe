import { useEffect, useState } from 'react';
import { errorText, invoke, openUrl } from '../bridge';
import { CODE_SHOWN_MS, copyText } from '../clipboard';
import { format_pier_size } from '../format';
import { loom_choice_for } from '../loom';
import { isWebAddress, shipSubtitle, shipTitle, statusDisplay } from '../shipDisplay';
import { read_cached_ship_icon, write_cached_ship_icon } from '../shipIcon';
import type { LoomValue, Refusal, ShipInfo } from '../types';
import { useBridgeEvent } from '../useBridgeEvent';
import { useSigil } from '../useSigil';
import { useArming } from '../useArming';
import { useTimers } from '../useTimers';
import { IconBox } from './IconBox';
import { IconPicker } from './IconPicker';
import { LogView } from './LogView';
import { LoomSelector } from './LoomSelector';
import { MemoryOpsPanel } from './MemoryOpsPanel';
import { NicknameEditor } from './NicknameEditor';
import { SchedulePanel } from './SchedulePanel';

export interface ShipCardProps {
  ship: ShipInfo;
  logs: readonly string[];
  /** How many lines its buffer has taken in: the terminal says how many arrived while it is read. */
  received?: number;
  /** Both answer with the core's refusal, which the card then shows. */
  onStop: () => Promise<Refusal>;
  onRestart: (loom: LoomValue) => Promise<Refusal>;
}

export type CardPanel = 'terminal' | 'memoryManager' | 'memoryScheduler';

export const CARD_SIGIL_SIZE = 108;

interface SizeUpdate {
  pierPath: string;
  pierSizeBytes: number;
}

const PANELS: ReadonlyArray<{ id: CardPanel; label: string }> = [
  { id: 'terminal', label: 'Terminal' },
  { id: 'memoryManager', label: 'Memory Ops' },
  { id: 'memoryScheduler', label: 'Maintenance Scheduler' },
];

type CodeFace = {
  label: string;
  title: string;
  enabled: boolean;
  action: 'request' | 'copy' | null;
  /** The button's colours: a known code, a needed one, or none to be had. */
  tone: 'known' | 'needed' | 'unavailable';
};

export function accessCodeFace(
  ship: Pick<ShipInfo, 'status' | 'accessCode'>,
  requesting: boolean,
  shown: boolean,
): CodeFace {
  const code = ship.accessCode ?? '';
  if (ship.status === 'running' && !code) {
    return {
      label: requesting ? 'Getting...' : 'Get Access Code',
      title: 'Request the access code from dojo',
      enabled: !requesting,
      action: requesting ? null : 'request',
      tone: 'needed',
    };
  }
  if (code) {
    return {
      label: shown ? code : '🔑 Access Code',
      title: 'Click to copy access code',
      enabled: true,
      action: 'copy',
      tone: 'known',
    };
  }
  return {
    label: '🔑 Access Code',
    title: 'Access code not yet available',
    enabled: false,
    action: null,
    tone: 'unavailable',
  };
}

export function ShipCard({ ship, logs, received, onStop, onRestart }: ShipCardProps) {
  const { pierPath, status } = ship;
  const nickname = ship.nickname ?? '';
  const azimuthName = ship.azimuthName ?? '';
  const shipIcon = ship.shipIcon ?? '';
  const accessCode = ship.accessCode ?? '';
  // Timers end with the card, so none fires into a card that is gone.
  const later = useTimers();

  const [panel, setPanel] = useState<CardPanel | null>(null);
  const stop = useArming();
  const [codeShown, setCodeShown] = useState(false);
  const [requesting, setRequesting] = useState(false);
  const [codeError, setCodeError] = useState('');
  // The core's refusal of the card's last stop or restart, until one of them goes through.
  const [refusal, setRefusal] = useState('');
  const [size, setSize] = useState<number | null>(ship.pierSizeBytes ?? null);
  const [refreshing, setRefreshing] = useState(false);
  const [loom, setLoom] = useState<LoomValue>(() => loom_choice_for(ship.loomSize));
  const [editing, setEditing] = useState(false);
  const [iconPath, setIconPath] = useState('');
  const [iconFailed, setIconFailed] = useState(false);
  const [pickerOpen, setPickerOpen] = useState(false);

  const { sigil, rendering } = useSigil(azimuthName, pierPath, CARD_SIGIL_SIZE, (err) =>
    console.error('render_sigil failed:', err),
  );

  // What the card shows follows the record's fields when they change, not every re-read. A new
  // nickname closes the editor, which starts afresh from the record when it opens again.
  useEffect(() => setEditing(false), [nickname, pierPath]);

  useEffect(() => {
    const stored = shipIcon.trim();
    if (stored) {
      setIconPath(stored);
      write_cached_ship_icon(pierPath, stored);
    } else {
      setIconPath(read_cached_ship_icon(pierPath));
    }
  }, [shipIcon, pierPath]);

  useEffect(() => setIconFailed(false), [iconPath, pierPath]);

  useEffect(() => setSize(ship.pierSizeBytes ?? null), [ship.pierSizeBytes, pierPath]);

  useEffect(() => setLoom(loom_choice_for(ship.loomSize)), [ship.loomSize, pierPath]);

  useEffect(() => {
    if (accessCode) {
      setRequesting(false);
      setCodeError('');
    }
  }, [accessCode]);

  useEffect(() => {
    if (status !== 'running') {
      setRequesting(false);
      setCodeError('');
    }
  }, [status, pierPath]);

  // An armed stop belongs to its pier: a card handed another pier's record starts unarmed.
  const { disarm: disarmStop } = stop;
  useEffect(() => disarmStop(), [pierPath, disarmStop]);
  useEffect(() => setRefusal(''), [pierPath]);

  const act = (action: () => Promise<Refusal>) => {
    void action().then((refused) => setRefusal(refused ?? ''));
  };

  useBridgeEvent<SizeUpdate>(
    'ship-size-updated',
    (payload) => {
      if (payload?.pierPath !== pierPath) return;
      setSize(typeof payload.pierSizeBytes === 'number' ? payload.pierSizeBytes : null);
      setRefreshing(false);
    },
    { key: pierPath },
  );

  const chooseIcon = (value: string) => {
    const chosen = value.trim();
    setPickerOpen(false);
    setIconPath(chosen);
    write_cached_ship_icon(pierPath, chosen);
    invoke('set_ship_icon', { pierPath, shipIcon: chosen }).catch((err: unknown) =>
      console.error('set_ship_icon failed:', err),
    );
  };

  const refreshSize = () => {
    setRefreshing(true);
    invoke('refresh_ship_size_command', { pierPath }).then(
      (bytes) => {
        if (typeof bytes === 'number') setSize(bytes);
        setRefreshing(false);
      },
      () => setRefreshing(false),
    );
  };

  const face = accessCodeFace(ship, requesting, codeShown);
  const onCode = () => {
    if (face.action === 'request') {
      setCodeError('');
      setRequesting(true);
      invoke('request_access_code', { pierPath }).catch((err: unknown) => {
        console.error('request_access_code failed:', err);
        setCodeError(errorText(err));
        setRequesting(false);
      });
    } else if (face.action === 'copy') {
      copyText(accessCode);
      setCodeShown(true);
      later(() => setCodeShown(false), CODE_SHOWN_MS);
    }
  };

  const title = shipTitle({ nickname, azimuthName, name: ship.name });
  const subtitle = shipSubtitle({ nickname, azimuthName });
  const statusFace = statusDisplay(status);
  const url = ship.url ?? '';
  const canOpen = status === 'running' && url !== '' && isWebAddress(url);
  const shownIcon = iconFailed ? '' : iconPath;

  return (
    <article className="ship-card" data-pier={pierPath}>
      <header className="ship-card-header">
        <IconBox
          place="card"
          azimuthName={azimuthName}
          iconPath={shownIcon}
          iconAlt={azimuthName ? `${azimuthName} custom icon` : 'Custom ship icon'}
          onIconFailed={() => setIconFailed(true)}
          sigil={sigil}
          rendering={rendering}
        />
        <div className="ship-heading">
          <div className="ship-title-row">
            <strong className="ship-title" title={title}>
              {title}
            </strong>
            <button type="button" title="Edit nickname" className="small-button" onClick={() => setEditing((open) => !open)}>
              ...
            </button>
            <button type="button" title="Choose ship icon" className="small-button" onClick={() => setPickerOpen(true)}>
              Icon
            </button>
          </div>
          {subtitle && <span className="ship-subtitle">{subtitle}</span>}
          {editing && <NicknameEditor pierPath={pierPath} nickname={nickname} onClose={() => setEditing(false)} />}
        </div>
        <span className={`ship-status is-${statusFace.tone}`}>{statusFace.label}</span>
      </header>

      <div className="ship-actions">
        {canOpen ? (
          <button
            type="button"
            className="small-button open-landscape"
            onClick={() => {
              openUrl(url).catch(() => {});
            }}
          >
            Open Landscape →
          </button>
        ) : (
          <span className="ship-web-note">{status === 'booting' ? 'Waiting for web interface…' : 'Not running'}</span>
        )}
        <span className="ship-actions-gap" />
        <span className="pier-size">
          <span>Pier size {size === null ? '--' : format_pier_size(size)}</span>
          <button
            type="button"
            title="Refresh pier size"
            className="small-button"
            disabled={refreshing}
            onClick={refreshSize}
          >
            {refreshing ? 'Refreshing...' : 'Refresh'}
          </button>
        </span>
        <button
          type="button"
          className={`access-code is-${face.tone}`}
          title={face.title}
          disabled={!face.enabled}
          onClick={onCode}
        >
          {face.label}
        </button>
      </div>

      {refusal && (
        <div className="card-error" role="alert">
          {refusal}
        </div>
      )}
      {codeError && (
        <div className="card-error" role="alert">
          {codeError}
        </div>
      )}

      <div className="panel-buttons">
        {PANELS.map(({ id, label }) => {
          const isOpen = panel === id;
          return (
            <button
              key={id}
              type="button"
              className={`panel-toggle panel-toggle-${id}${isOpen ? ' is-open' : ''}`}
              aria-expanded={isOpen}
              onClick={() => setPanel(isOpen ? null : id)}
            >
              {label} {isOpen ? '▲' : '▼'}
            </button>
          );
        })}
      </div>

      {panel === 'terminal' && (
        <div className="card-terminal">
          <LogView logs={logs} received={received} />
        </div>
      )}
      {panel === 'memoryManager' && <MemoryOpsPanel ship={ship} />}
      {panel === 'memoryScheduler' && (
        <div className="card-schedule">
          <SchedulePanel ship={ship} />
        </div>
      )}

      <footer className="ship-footer" hidden={status !== 'running' && status !== 'stopped'}>
          {status === 'running' && (
            <button
              type="button"
              className={`stop-button arm-button${stop.armed ? ' is-armed' : ''}`}
              data-spare={stop.armed ? 'Stop' : 'Click again to stop'}
              onClick={() => stop.press(() => act(onStop))}
            >
              {stop.armed ? 'Click again to stop' : 'Stop'}
            </button>
          )}
          {status === 'stopped' && (
            <>
              <LoomSelector value={loom} onChange={setLoom} purpose="restart" />
              <button type="button" className="action-button restart-button" onClick={() => act(() => onRestart(loom))}>
                Restart
              </button>
            </>
          )}
      </footer>
      <IconPicker open={pickerOpen} current={iconPath} onChoose={chooseIcon} onClose={() => setPickerOpen(false)} />
    </article>
  );
}
