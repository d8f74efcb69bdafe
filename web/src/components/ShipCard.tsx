import { useEffect, useRef, useState, type CSSProperties } from 'react';
import { errorText, invoke, openUrl } from '../bridge';
import { copy_text } from '../clipboard';
import { format_pier_size } from '../format';
import { loom_choice_for } from '../loom';
import { isWebAddress, shipSubtitle, shipTitle, statusDisplay } from '../shipDisplay';
import {
  icon_src,
  is_page_icon_path,
  read_cached_ship_icon,
  sigil_src,
  write_cached_ship_icon,
} from '../shipIcon';
import type { LoomValue, ShipInfo } from '../types';
import { useBridgeEvent } from '../useBridgeEvent';
import { useSigil } from '../useSigil';
import { useTimers } from '../useTimers';
import { disabledLook, smallButton } from './cardStyles';
import { IconPicker } from './IconPicker';
import { LogView } from './LogView';
import { LoomSelector } from './LoomSelector';
import { MemoryOpsPanel } from './MemoryOpsPanel';
import { NicknameEditor } from './NicknameEditor';
import { SchedulePanel } from './SchedulePanel';

export interface ShipCardProps {
  ship: ShipInfo;
  logs: readonly string[];
  onStop: () => void;
  onRestart: (loom: LoomValue) => void;
}

export type CardPanel = 'terminal' | 'memoryManager' | 'memoryScheduler';

export const STOP_ARM_MS = 3_000;
export const CODE_SHOWN_MS = 15_000;
export const CARD_SIGIL_SIZE = 108;

interface SizeUpdate {
  pierPath: string;
  pierSizeBytes: number;
}

const PANELS: ReadonlyArray<{ id: CardPanel; label: string; open: CSSProperties }> = [
  {
    id: 'terminal',
    label: 'Terminal',
    open: {
      color: 'var(--color-text-secondary)',
      background: 'var(--color-bg-hover)',
      border: '1px solid var(--color-border)',
    },
  },
  {
    id: 'memoryManager',
    label: 'Memory Ops',
    open: { color: '#818cf8', background: '#1e1b4b', border: '1px solid #312e81' },
  },
  {
    id: 'memoryScheduler',
    label: 'Maintenance Scheduler',
    open: { color: '#60a5fa', background: '#0b2244', border: '1px solid #1d4ed8' },
  },
];

const cardStyle: CSSProperties = {
  minWidth: 450,
  minHeight: 280,
  borderRadius: 10,
  background: 'var(--color-bg-tertiary)',
  border: '1px solid var(--color-border)',
  display: 'flex',
  flexDirection: 'column',
  overflow: 'hidden',
};

const monoFont = "'SF Mono', 'Fira Code', monospace";

type CodeFace = {
  label: string;
  title: string;
  enabled: boolean;
  action: 'request' | 'copy' | null;
  look: CSSProperties;
};

const KNOWN_CODE_LOOK: CSSProperties = { background: '#0070f3', color: '#ffffff', border: '1px solid #0070f3' };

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
      look: { background: '#0b2545', color: '#bfdbfe', border: '1px solid #1d4ed8' },
    };
  }
  if (code) {
    return {
      label: shown ? code : '🔑 Access Code',
      title: 'Click to copy access code',
      enabled: true,
      action: 'copy',
      look: KNOWN_CODE_LOOK,
    };
  }
  return {
    label: '🔑 Access Code',
    title: 'Access code not yet available',
    enabled: false,
    action: null,
    look: { ...KNOWN_CODE_LOOK, opacity: 0.4 },
  };
}

export function ShipCard({ ship, logs, onStop, onRestart }: ShipCardProps) {
  const { pierPath, status } = ship;
  const nickname = ship.nickname ?? '';
  const azimuthName = ship.azimuthName ?? '';
  const shipIcon = ship.shipIcon ?? '';
  const accessCode = ship.accessCode ?? '';
  // Timers end with the card, so none fires into a card that is gone.
  const later = useTimers();

  const [panel, setPanel] = useState<CardPanel | null>(null);
  const [stopArmed, setStopArmed] = useState(false);
  const armTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const [codeShown, setCodeShown] = useState(false);
  const [requesting, setRequesting] = useState(false);
  const [codeError, setCodeError] = useState('');
  const [size, setSize] = useState<number | null>(ship.pierSizeBytes ?? null);
  const [refreshing, setRefreshing] = useState(false);
  const [loom, setLoom] = useState<LoomValue>(() => loom_choice_for(ship.loomSize));
  const [editing, setEditing] = useState(false);
  const [nickText, setNickText] = useState(nickname);
  const [saving, setSaving] = useState(false);
  const [nickError, setNickError] = useState('');
  const [iconPath, setIconPath] = useState('');
  const [iconFailed, setIconFailed] = useState(false);
  const [pickerOpen, setPickerOpen] = useState(false);
  const [icons, setIcons] = useState<string[]>([]);
  const [iconsLoading, setIconsLoading] = useState(false);
  const [iconsError, setIconsError] = useState('');

  const { sigil, rendering } = useSigil(azimuthName, pierPath, CARD_SIGIL_SIZE, (err) =>
    console.error('render_sigil failed:', err),
  );

  // What the card shows follows the record's fields when they change, not every re-read.
  useEffect(() => {
    setNickText(nickname);
    setEditing(false);
    setNickError('');
  }, [nickname, pierPath]);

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
  useEffect(() => {
    setStopArmed(false);
    return () => {
      if (armTimer.current !== null) clearTimeout(armTimer.current);
      armTimer.current = null;
    };
  }, [pierPath]);

  useBridgeEvent<SizeUpdate>('ship-size-updated', pierPath, (payload) => {
    if (payload?.pierPath !== pierPath) return;
    setSize(typeof payload.pierSizeBytes === 'number' ? payload.pierSizeBytes : null);
    setRefreshing(false);
  });

  const toggleEditor = () => {
    setEditing((open) => !open);
    setNickText(nickname);
    setNickError('');
  };

  const saveNickname = () => {
    setSaving(true);
    setNickError('');
    invoke('set_server_nickname', { pierPath, nickname: nickText }).then(
      () => {
        setEditing(false);
        setSaving(false);
      },
      (err: unknown) => {
        setNickError(errorText(err));
        setSaving(false);
      },
    );
  };

  const cancelNickname = () => {
    setEditing(false);
    setNickText(nickname);
    setNickError('');
  };

  const loadIcons = () => {
    setIconsLoading(true);
    setIconsError('');
    invoke<string[]>('list_public_svg_icons').then(
      (list) => {
        setIcons(Array.isArray(list) ? list.filter((p) => typeof p === 'string') : []);
        setIconsLoading(false);
      },
      (err: unknown) => {
        console.error('list_public_svg_icons failed:', err);
        setIconsError(errorText(err));
        setIconsLoading(false);
      },
    );
  };

  const openPicker = () => {
    setPickerOpen(true);
    if (icons.length === 0 && !iconsLoading) loadIcons();
  };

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
    invoke<number>('refresh_ship_size_command', { pierPath }).then(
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
      copy_text(accessCode);
      setCodeShown(true);
      later(() => setCodeShown(false), CODE_SHOWN_MS);
    }
  };

  const onStopClick = () => {
    if (armTimer.current !== null) clearTimeout(armTimer.current);
    armTimer.current = null;
    if (stopArmed) {
      setStopArmed(false);
      onStop();
      return;
    }
    setStopArmed(true);
    armTimer.current = setTimeout(() => {
      armTimer.current = null;
      setStopArmed(false);
    }, STOP_ARM_MS);
  };

  const title = shipTitle({ nickname, azimuthName, name: ship.name });
  const subtitle = shipSubtitle({ nickname, azimuthName });
  const statusFace = statusDisplay(status);
  const url = ship.url ?? '';
  const canOpen = status === 'running' && url !== '' && isWebAddress(url);

  return (
    <article className="ship-card" data-pier={pierPath} style={cardStyle}>
      <header style={{ display: 'flex', alignItems: 'flex-start', gap: 14, padding: '16px 16px 12px' }}>
        <IconBox
          azimuthName={azimuthName}
          iconPath={iconPath}
          iconFailed={iconFailed}
          onIconFailed={() => setIconFailed(true)}
          sigil={sigil}
          rendering={rendering}
        />
        <div style={{ flex: 1, minWidth: 0, display: 'flex', flexDirection: 'column', gap: 3 }}>
          <div style={{ display: 'flex', alignItems: 'center', gap: 6, minWidth: 0 }}>
            <strong
              className="ship-title"
              title={title}
              style={{
                fontSize: 15,
                fontWeight: 700,
                color: 'var(--color-text-primary)',
                overflow: 'hidden',
                textOverflow: 'ellipsis',
                whiteSpace: 'nowrap',
                minWidth: 0,
              }}
            >
              {title}
            </strong>
            <button type="button" title="Edit nickname" style={smallButton} onClick={toggleEditor}>
              ...
            </button>
            <button type="button" title="Choose ship icon" style={smallButton} onClick={openPicker}>
              Icon
            </button>
          </div>
          {subtitle && (
            <span className="ship-subtitle" style={{ fontSize: 12, color: 'var(--color-text-secondary)' }}>
              {subtitle}
            </span>
          )}
          {editing && (
            <NicknameEditor
              text={nickText}
              saving={saving}
              error={nickError}
              onText={setNickText}
              onSave={saveNickname}
              onCancel={cancelNickname}
            />
          )}
        </div>
        <span
          className="ship-status"
          style={{
            fontSize: 12,
            fontWeight: 600,
            color: statusFace.color,
            whiteSpace: 'nowrap',
            padding: '3px 9px',
            borderRadius: 999,
            // A fixed dark chip, so the status colours read on the light card as on the dark one.
            background: '#0b1220',
            border: '1px solid #1e293b',
          }}
        >
          {statusFace.label}
        </span>
      </header>

      <div
        className="ship-actions"
        style={{ display: 'flex', alignItems: 'center', gap: 10, flexWrap: 'wrap', padding: '0 16px 12px' }}
      >
        {canOpen ? (
          <button
            type="button"
            onClick={() => {
              openUrl(url).catch(() => {});
            }}
            style={{
              ...smallButton,
              padding: '6px 12px',
              fontSize: 12,
              background: 'transparent',
              color: 'var(--color-blue-primary)',
              border: '1px solid var(--color-blue-primary)',
            }}
          >
            Open Landscape →
          </button>
        ) : (
          <span style={{ fontSize: 12, color: 'var(--color-text-tertiary)' }}>
            {status === 'booting' ? 'Waiting for web interface…' : 'Not running'}
          </span>
        )}
        <span style={{ flex: 1 }} />
        <span
          className="pier-size"
          style={{ display: 'inline-flex', alignItems: 'center', gap: 6, fontFamily: monoFont, fontSize: 11 }}
        >
          <span style={{ color: 'var(--color-text-secondary)' }}>
            Pier size {size === null ? '--' : format_pier_size(size)}
          </span>
          <button
            type="button"
            title="Refresh pier size"
            disabled={refreshing}
            onClick={refreshSize}
            style={{ ...smallButton, ...disabledLook(refreshing) }}
          >
            {refreshing ? 'Refreshing...' : 'Refresh'}
          </button>
        </span>
        <button
          type="button"
          className="access-code"
          title={face.title}
          disabled={!face.enabled}
          onClick={onCode}
          style={{
            padding: '5px 10px',
            fontFamily: monoFont,
            fontSize: 12,
            fontWeight: 600,
            borderRadius: 5,
            cursor: face.enabled ? 'pointer' : 'not-allowed',
            maxWidth: 260,
            overflow: 'hidden',
            textOverflow: 'ellipsis',
            whiteSpace: 'nowrap',
            ...face.look,
          }}
        >
          {face.label}
        </button>
      </div>

      {codeError && (
        <div
          className="card-error"
          role="alert"
          style={{
            margin: '0 16px 12px',
            padding: '7px 10px',
            border: '1px solid #7f1d1d',
            background: '#2b0b0b',
            color: '#fecaca',
            fontSize: 12,
            borderRadius: 6,
          }}
        >
          {codeError}
        </div>
      )}

      <div
        className="panel-buttons"
        style={{
          display: 'flex',
          gap: 6,
          padding: '8px 16px',
          borderTop: '1px solid var(--color-border)',
          flexWrap: 'wrap',
        }}
      >
        {PANELS.map(({ id, label, open }) => {
          const isOpen = panel === id;
          return (
            <button
              key={id}
              type="button"
              aria-expanded={isOpen}
              onClick={() => setPanel(isOpen ? null : id)}
              style={{
                padding: '5px 10px',
                fontSize: 11,
                fontWeight: 600,
                fontFamily: 'inherit',
                borderRadius: 5,
                cursor: 'pointer',
                ...(isOpen
                  ? open
                  : { color: 'var(--color-text-tertiary)', background: 'transparent', border: '1px solid transparent' }),
              }}
            >
              {label} {isOpen ? '▲' : '▼'}
            </button>
          );
        })}
      </div>

      {panel === 'terminal' && (
        <div style={{ padding: '12px 16px', borderTop: '1px solid var(--color-border)' }}>
          <LogView logs={logs} />
        </div>
      )}
      {panel === 'memoryManager' && <MemoryOpsPanel ship={ship} />}
      {panel === 'memoryScheduler' && (
        <div style={{ maxHeight: 520, overflowY: 'auto', borderTop: '1px solid var(--color-border)' }}>
          <SchedulePanel ship={ship} />
        </div>
      )}

      <footer
        className="ship-footer"
        style={{
          marginTop: 'auto',
          padding: '12px 16px 16px',
          borderTop: '1px solid var(--color-border)',
          display: status === 'running' || status === 'stopped' ? 'flex' : 'none',
          alignItems: 'flex-end',
          justifyContent: 'space-between',
          gap: 12,
          flexWrap: 'wrap',
        }}
      >
        {status === 'running' && (
          <button
            type="button"
            onClick={onStopClick}
            style={{
              padding: '6px 14px',
              fontSize: 12,
              fontWeight: 600,
              fontFamily: 'inherit',
              borderRadius: 6,
              cursor: 'pointer',
              ...(stopArmed
                ? { background: '#7f1d1d', color: '#fca5a5', border: '1px solid #7f1d1d' }
                : { background: 'transparent', color: '#ef4444', border: '1px solid #ef4444' }),
            }}
          >
            {stopArmed ? 'Click again to stop' : 'Stop'}
          </button>
        )}
        {status === 'stopped' && (
          <>
            <LoomSelector value={loom} onChange={setLoom} purpose="restart" />
            <button
              type="button"
              onClick={() => onRestart(loom)}
              style={{
                padding: '6px 16px',
                fontSize: 12,
                fontWeight: 700,
                fontFamily: 'inherit',
                borderRadius: 6,
                cursor: 'pointer',
                background: '#10b981',
                color: '#000000',
                border: '1px solid #10b981',
              }}
            >
              Restart
            </button>
          </>
        )}
      </footer>
      {pickerOpen && (
        <IconPicker
          icons={icons}
          loading={iconsLoading}
          error={iconsError}
          current={iconPath}
          onChoose={chooseIcon}
          onReload={loadIcons}
          onClose={() => setPickerOpen(false)}
        />
      )}
    </article>
  );
}

interface IconBoxProps {
  azimuthName: string;
  iconPath: string;
  iconFailed: boolean;
  onIconFailed: () => void;
  sigil: string | null;
  rendering: boolean;
}

function IconBox({ azimuthName, iconPath, iconFailed, onIconFailed, sigil, rendering }: IconBoxProps) {
  let content;
  const showsIcon = iconPath !== '' && !iconFailed && is_page_icon_path(iconPath);
  if (showsIcon) {
    content = (
      <img
        src={icon_src(iconPath)}
        alt={azimuthName ? `${azimuthName} custom icon` : 'Custom ship icon'}
        width={45}
        height={45}
        onError={onIconFailed}
        style={{ objectFit: 'contain' }}
      />
    );
  } else if (sigil) {
    content = (
      <img
        src={sigil_src(sigil)}
        alt={azimuthName ? `${azimuthName} sigil` : 'Urbit ship sigil'}
        width={45}
        height={45}
      />
    );
  } else {
    content = <span style={{ fontSize: 20 }}>{rendering ? '...' : '🛸'}</span>;
  }
  return (
    <div
      className="ship-icon"
      title={azimuthName || 'Urbit ship'}
      style={{
        width: 60,
        height: 60,
        flexShrink: 0,
        borderRadius: 10,
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
        overflow: 'hidden',
        // An icon's black outlines need a light ground, whichever the theme.
        background: showsIcon ? '#f8fafc' : 'var(--color-bg-hover)',
        border: '1px solid var(--color-border)',
      }}
    >
      {content}
    </div>
  );
}
