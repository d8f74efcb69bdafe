import { useEffect, useReducer, type CSSProperties, type ReactNode } from 'react';
import { errorText, invoke, openDialog, openUrl, type OpenDialogOptions } from '../bridge';
import type { ShipLogPayload } from '../types';
import { useBridgeEvent } from '../useBridgeEvent';
import {
  COMET_SCREENS,
  INITIAL_STATE,
  wizardReducer,
  type Flow,
  type FlowState,
  type PlatformInfo,
  type Screen,
  type WizardAction,
  type WizardState,
} from './bootFlows';
import { LogView } from './LogView';
import { LoomSelector, type LoomSelectorLook } from './LoomSelector';

export interface BootWizardProps {
  onComplete: () => void;
}

// The wizard keeps its own fixed colours, the same in both page themes; its light ground is
// what they are chosen for.
const BLUE = '#0070f3';

const bodyStyle: CSSProperties = {
  maxWidth: 680,
  margin: '0 auto',
  padding: '32px 24px',
  fontFamily: '"Zorvek Emoji", system-ui, sans-serif',
  background: '#fff',
  color: '#111',
  fontSize: 14,
  lineHeight: 1.5,
  minHeight: '100%',
};

const headingStyle: CSSProperties = { fontSize: 22, fontWeight: 700, marginBottom: 12 };
const paragraph: CSSProperties = { marginBottom: 12 };

function grey(color: string, size?: number): CSSProperties {
  return { ...paragraph, color, ...(size ? { fontSize: size } : {}) };
}

const primaryButton: CSSProperties = {
  background: BLUE,
  color: '#fff',
  border: 'none',
  borderRadius: 6,
  padding: '10px 20px',
  fontSize: 14,
  fontWeight: 600,
  cursor: 'pointer',
  fontFamily: 'inherit',
};
const secondaryButton: CSSProperties = { ...primaryButton, background: '#f0f0f0', color: '#333' };
const browseButton: CSSProperties = { ...primaryButton, padding: '8px 14px', flexShrink: 0 };

const fieldStyle: CSSProperties = {
  border: '1px solid #ddd',
  borderRadius: 6,
  padding: '8px 12px',
  fontSize: 14,
  width: '100%',
  fontFamily: 'inherit',
  background: '#fff',
  color: '#111',
};
const labelStyle: CSSProperties = { display: 'block', fontWeight: 600, fontSize: 14, marginBottom: 6 };
const fieldGroup: CSSProperties = { marginBottom: 16 };
const buttonRow: CSSProperties = { display: 'flex', gap: 12, flexWrap: 'wrap', marginBottom: 16 };
const codeStyle: CSSProperties = {
  fontFamily: 'ui-monospace, "SF Mono", "Fira Code", monospace',
  background: '#f3f4f6',
  borderRadius: 4,
  padding: '1px 5px',
  wordBreak: 'break-all',
};

const LOOM_LOOK: LoomSelectorLook = {
  container: { marginBottom: 20 },
  label: labelStyle,
  row: { display: 'flex', flexWrap: 'wrap', gap: 8 },
  button: {
    border: '1px solid #ddd',
    background: '#fff',
    color: '#333',
    fontWeight: 500,
    borderRadius: 6,
    padding: '8px 10px',
    fontSize: 13,
    cursor: 'pointer',
    fontFamily: 'inherit',
  },
  chosen: {
    border: `1px solid ${BLUE}`,
    background: '#e8f2ff',
    color: '#0056b3',
    fontWeight: 700,
  },
};

const DIALOGS = {
  cometDir: { title: 'Choose where to store your server', directory: true },
  runtime: { title: 'Select Urbit binary', filters: [{ name: 'urbit', extensions: ['*'] }] },
  existingPier: { title: 'Select your existing Urbit pier folder', directory: true },
  keyFile: { title: 'Select your .key file', filters: [{ name: 'Key file', extensions: ['key'] }] },
  keyDir: { title: 'Choose where to store the new pier', directory: true },
} satisfies Record<string, OpenDialogOptions>;

const BOOTING_LINE = '⏳ Booting… this can take a few minutes.';

function Button({
  kind = 'primary',
  disabled,
  onClick,
  children,
}: {
  kind?: 'primary' | 'secondary' | 'browse';
  disabled?: boolean;
  onClick: () => void;
  children: ReactNode;
}) {
  const base = kind === 'primary' ? primaryButton : kind === 'secondary' ? secondaryButton : browseButton;
  const style = disabled ? { ...base, opacity: 0.45, cursor: 'not-allowed' } : base;
  return (
    <button type="button" style={style} disabled={disabled} onClick={onClick}>
      {children}
    </button>
  );
}

/** A read-only path that opens its dialog on a click, with "Browse" beside it. */
function PathField({
  label,
  value,
  placeholder,
  onBrowse,
}: {
  label: string;
  value: string;
  placeholder: string;
  onBrowse: () => void;
}) {
  return (
    <div style={fieldGroup}>
      <label style={labelStyle}>
        {label}
        <div style={{ display: 'flex', gap: 8, marginTop: 6, fontWeight: 400 }}>
          <input
            readOnly
            value={value}
            placeholder={placeholder}
            onClick={onBrowse}
            style={{ ...fieldStyle, cursor: 'pointer' }}
          />
          <Button kind="browse" onClick={onBrowse}>
            Browse
          </Button>
        </div>
      </label>
    </div>
  );
}

function ErrorLine({ text }: { text: string }) {
  if (!text) return null;
  return (
    <p role="alert" style={{ ...paragraph, color: 'red', fontSize: 14, overflowWrap: 'anywhere' }}>
      {text}
    </p>
  );
}

function ProgressDots({ screen }: { screen: Screen }) {
  const at = COMET_SCREENS.indexOf(screen);
  return (
    <div className="progress-dots" style={{ display: 'flex', gap: 8, marginBottom: 32 }}>
      {COMET_SCREENS.map((s, i) => (
        <span
          key={s}
          style={{
            width: 10,
            height: 10,
            borderRadius: '50%',
            background: i <= at ? BLUE : '#ddd',
          }}
        />
      ))}
    </div>
  );
}

function SuccessBox({ flow, onOpen }: { flow: FlowState; onOpen: () => void }) {
  return (
    <div
      className="boot-success"
      style={{
        background: '#f0fdf4',
        border: '1px solid #86efac',
        borderRadius: 8,
        padding: 16,
        marginBottom: 16,
      }}
    >
      <strong style={{ fontWeight: 600, color: '#166534' }}>✅ Server is running!</strong>
      {flow.code ? (
        <p style={{ marginTop: 8, fontFamily: codeStyle.fontFamily, fontSize: 16 }}>
          Access code: <strong>{flow.code}</strong>
        </p>
      ) : (
        <p style={{ marginTop: 8, color: '#555', fontSize: 13 }}>Waiting for access code from dojo…</p>
      )}
      <div style={{ marginTop: 12 }}>
        <Button onClick={onOpen}>Open Landscape →</Button>
      </div>
    </div>
  );
}

export function BootWizard({ onComplete }: BootWizardProps) {
  const [state, dispatch] = useReducer(wizardReducer, INITIAL_STATE);

  useEffect(() => {
    // A reply that comes after the wizard closed (or StrictMode's first, discarded mount) is
    // dropped.
    let active = true;
    invoke<PlatformInfo>('get_platform_info').then(
      (platform) => {
        if (active) dispatch({ type: 'platform', platform });
      },
      (err: unknown) => console.error('get_platform_info failed:', err),
    );
    return () => {
      active = false;
    };
  }, []);

  useBridgeEvent<{ percent?: unknown }>('download-progress', 'wizard', (p) => {
    if (typeof p?.percent === 'number' && Number.isFinite(p.percent)) {
      dispatch({ type: 'progress', percent: p.percent });
    }
  });
  useBridgeEvent<ShipLogPayload>('ship-log', 'wizard', (p) => {
    if (typeof p?.line === 'string') dispatch({ type: 'shipLog', line: p.line, pierPath: p.pier_path });
  });
  useBridgeEvent<{ pier_path?: string; url?: string }>('ship-ready', 'wizard', (p) => {
    if (typeof p?.pier_path === 'string' && typeof p.url === 'string') {
      dispatch({ type: 'shipReady', pierPath: p.pier_path, url: p.url });
    }
  });
  useBridgeEvent<{ pier_path?: string; code?: string }>('ship-code', 'wizard', (p) => {
    if (typeof p?.pier_path === 'string' && typeof p.code === 'string') {
      dispatch({ type: 'shipCode', pierPath: p.pier_path, code: p.code });
    }
  });
  useBridgeEvent<{ pier_path?: string }>('ship-exited', 'wizard', (p) => {
    if (typeof p?.pier_path === 'string') dispatch({ type: 'shipExited', pierPath: p.pier_path });
  });

  const actions = useWizardActions(state, dispatch, onComplete);

  const ScreenView = SCREENS[state.screen];

  return (
    <div className="boot-wizard" style={bodyStyle}>
      {COMET_SCREENS.includes(state.screen) && <ProgressDots screen={state.screen} />}
      <ScreenView state={state} dispatch={dispatch} actions={actions} />
    </div>
  );
}

type Dispatch = (action: WizardAction) => void;
type Actions = ReturnType<typeof useWizardActions>;

interface ScreenProps {
  state: WizardState;
  dispatch: Dispatch;
  actions: Actions;
}

function useWizardActions(state: WizardState, dispatch: Dispatch, onComplete: () => void) {
  // A dialog answers with a path, or with nothing when cancelled; nothing changes then.
  const browse = async (dialog: keyof typeof DIALOGS, use: (path: string) => void) => {
    try {
      const path = await openDialog({ ...DIALOGS[dialog] });
      if (typeof path === 'string' && path !== '') use(path);
    } catch (err) {
      console.error('dialog failed:', err);
    }
  };

  const download = async () => {
    dispatch({ type: 'downloadStart' });
    try {
      const binaryPath = await invoke<string>('download_urbit', { destDir: state.cometDir });
      dispatch({ type: 'downloadDone', binaryPath });
    } catch (err) {
      dispatch({ type: 'downloadFailed', error: errorText(err) });
    }
  };

  const boot = async (flow: Flow, command: string, args: Record<string, unknown>) => {
    dispatch({ type: 'bootStart', flow });
    try {
      // Success changes nothing here: the flow follows its ship through the events from now on.
      await invoke(command, { ...args, loomSize: state.flows[flow].loom });
    } catch (err) {
      dispatch({ type: 'bootFailed', flow, error: errorText(err) });
    }
  };

  const open = (flow: Flow) => {
    openUrl(state.flows[flow].address).catch((err: unknown) =>
      console.error('opening the web interface failed:', err),
    );
    onComplete();
  };

  return {
    browseCometDir: () => browse('cometDir', (cometDir) => dispatch({ type: 'set', patch: { cometDir } })),
    browseRuntime: () =>
      browse('runtime', (binaryPath) => dispatch({ type: 'runtimeChosen', binaryPath })),
    browseKeyFile: () => browse('keyFile', (path) => dispatch({ type: 'keyFile', path })),
    browseKeyDir: () => browse('keyDir', (keyDir) => dispatch({ type: 'set', patch: { keyDir } })),
    browseExistingPier: () =>
      browse('existingPier', (existingPier) => dispatch({ type: 'set', patch: { existingPier } })),
    download,
    bootComet: () =>
      boot('comet', 'boot_comet', {
        binaryPath: state.cometBinary,
        pierDir: state.cometDir,
        // Sent exactly as typed; the native side refuses names it cannot use as a folder.
        cometName: state.cometName,
      }),
    bootKey: () => boot('key', 'boot_key', { keyFilePath: state.keyFile, pierDir: state.keyDir }),
    bootExisting: () => boot('existing', 'boot_existing', { pierPath: state.existingPier }),
    open,
  };
}

function WelcomeScreen({ state, dispatch }: ScreenProps) {
  const { platform } = state;
  return (
    <>
      <h2 style={headingStyle}>Welcome to Zorvek</h2>
      <p style={paragraph}>Let's get your Urbit server running. Choose an option below:</p>
      <p style={grey('#666', 13)}>
        A <strong>comet</strong> is a free, self-generated Urbit identity — no ownership, no cost,
        great for exploring. If you already own a planet, moon, or star, use one of the other options.
      </p>
      {platform && (
        <p style={grey('#666', 13)}>
          Detected: <strong>{platform.os}</strong> / <strong>{platform.arch}</strong>
          {!platform.supported && <span style={{ color: 'red' }}> — unsupported platform</span>}
        </p>
      )}
      <div style={{ display: 'flex', flexDirection: 'column', gap: 12, maxWidth: 320, marginTop: 20 }}>
        <Button
          disabled={!platform?.supported}
          onClick={() => dispatch({ type: 'screen', screen: 'setup' })}
        >
          🌑 Boot New Free Comet
        </Button>
        <Button onClick={() => dispatch({ type: 'screen', screen: 'key', clearError: true })}>
          🔑 Boot Server from Key File
        </Button>
        <Button
          kind="secondary"
          onClick={() => dispatch({ type: 'screen', screen: 'existing', clearError: true })}
        >
          📂 Boot Existing Server
        </Button>
      </div>
    </>
  );
}

function SetupScreen({ state, dispatch, actions }: ScreenProps) {
  return (
    <>
      <h2 style={headingStyle}>Set Up Your Free Comet</h2>
      <PathField
        label="Where should your server live?"
        value={state.cometDir}
        placeholder="Choose a directory…"
        onBrowse={actions.browseCometDir}
      />
      <div style={fieldGroup}>
        <label style={labelStyle}>
          Name your comet's folder
          <input
            value={state.cometName}
            placeholder="my-urbit"
            onChange={(e) => dispatch({ type: 'set', patch: { cometName: e.target.value } })}
            style={{ ...fieldStyle, display: 'block', marginTop: 6, fontWeight: 400 }}
          />
        </label>
      </div>
      <p style={grey('#888', 13)}>
        This is just the folder name — Urbit will generate a free comet identity automatically.
        Comets are temporary and unowned, but fully functional Urbit server.
      </p>
      <div style={{ ...buttonRow, marginTop: 20 }}>
        <Button kind="secondary" onClick={() => dispatch({ type: 'screen', screen: 'welcome' })}>
          ← Back
        </Button>
        <Button
          disabled={state.cometDir === '' || state.cometName.trim() === ''}
          onClick={() => dispatch({ type: 'screen', screen: 'download' })}
        >
          Next →
        </Button>
      </div>
    </>
  );
}

function DownloadScreen({ state, dispatch, actions }: ScreenProps) {
  const os = state.platform?.os ?? '';
  const arch = state.platform?.arch ?? '';
  return (
    <>
      <h2 style={headingStyle}>Downloading Urbit Runtime</h2>
      <p style={grey('#666')}>
        Fetching the Urbit runtime for {os}/{arch}…
      </p>
      {state.downloading ? (
        <>
          <div
            role="progressbar"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={state.percent}
            style={{ height: 12, background: '#eee', borderRadius: 4, overflow: 'hidden' }}
          >
            <div
              className="download-fill"
              style={{
                height: '100%',
                width: `${Math.min(100, Math.max(0, state.percent))}%`,
                background: BLUE,
                borderRadius: 4,
                transition: 'width 0.2s ease',
              }}
            />
          </div>
          <p style={{ ...grey('#666'), marginTop: 8 }}>{state.percent}% downloaded</p>
        </>
      ) : (
        <>
          <ErrorLine text={state.error} />
          <div style={buttonRow}>
            <Button kind="secondary" onClick={() => dispatch({ type: 'screen', screen: 'setup' })}>
              ← Back
            </Button>
            <Button onClick={actions.download}>Download Runtime</Button>
          </div>
          <div style={{ borderTop: '1px solid #eee', paddingTop: 16, marginTop: 8 }}>
            <p style={grey('#666')}>Already have the Urbit runtime?</p>
            <Button kind="secondary" onClick={actions.browseRuntime}>
              Browse for existing binary
            </Button>
          </div>
        </>
      )}
    </>
  );
}

function BootingLine() {
  return <p style={grey('#666')}>{BOOTING_LINE}</p>;
}

function CometBootScreen({ state, dispatch, actions }: ScreenProps) {
  const flow = state.flows.comet;
  const live = flow.address !== '';
  return (
    <>
      <h2 style={headingStyle}>Boot Your Server</h2>
      {!flow.booting && !live && (
        <>
          <p style={paragraph}>
            Ready to boot <strong>{state.cometName}</strong>.
          </p>
          <p style={grey('#666', 13)}>
            Urbit will mine a free comet identity for you — this takes a few minutes. The terminal
            below will show progress.
          </p>
          <LoomSelector
            purpose="boot"
            look={LOOM_LOOK}
            value={flow.loom}
            onChange={(loom) => dispatch({ type: 'loom', flow: 'comet', loom })}
          />
          <ErrorLine text={state.error} />
          <div style={buttonRow}>
            {flow.ended && (
              <Button kind="secondary" onClick={() => dispatch({ type: 'screen', screen: 'download' })}>
                ← Back
              </Button>
            )}
            <Button onClick={actions.bootComet}>Boot Server 🚀</Button>
          </div>
        </>
      )}
      {flow.booting && !live && <BootingLine />}
      {live && <SuccessBox flow={flow} onOpen={() => actions.open('comet')} />}
      <LogView logs={flow.log} />
    </>
  );
}

/** The lower half the key and existing screens share: loom, error, buttons or progress, log. */
function StandaloneBoot({
  state,
  dispatch,
  actions,
  flow: name,
  canBoot,
  onBoot,
}: ScreenProps & { flow: Flow; canBoot: boolean; onBoot: () => void }) {
  const flow = state.flows[name];
  const live = flow.address !== '';
  return (
    <>
      <LoomSelector
        purpose="boot"
        look={LOOM_LOOK}
        value={flow.loom}
        onChange={(loom) => dispatch({ type: 'loom', flow: name, loom })}
      />
      <ErrorLine text={state.error} />
      {!flow.booting && !live && (
        <div style={buttonRow}>
          <Button
            kind="secondary"
            onClick={() => dispatch({ type: 'screen', screen: 'welcome', clearError: true })}
          >
            ← Back
          </Button>
          <Button disabled={!canBoot} onClick={onBoot}>
            Boot Server 🖥️
          </Button>
        </div>
      )}
      {flow.booting && !live && <BootingLine />}
      {live && <SuccessBox flow={flow} onOpen={() => actions.open(name)} />}
      {flow.log.length > 0 && <LogView logs={flow.log} />}
    </>
  );
}

function KeyScreen(props: ScreenProps) {
  const { state, actions } = props;
  const name = state.keyShipName;
  return (
    <>
      <h2 style={headingStyle}>Boot from Key File</h2>
      <p style={grey('#666')}>
        Use this to boot a moon, planet, star, or galaxy for the first time using a{' '}
        <code style={codeStyle}>.key</code> file. The server name will be read from the filename.
      </p>
      <PathField
        label="Key file (.key)"
        value={state.keyFile}
        placeholder="Select your .key file…"
        onBrowse={actions.browseKeyFile}
      />
      {name !== '' && (
        <p style={{ ...grey('#555'), marginTop: -8 }}>
          Server name detected: <strong>~{name}</strong>
        </p>
      )}
      <PathField
        label="Where should the pier be created?"
        value={state.keyDir}
        placeholder="Choose a directory…"
        onBrowse={actions.browseKeyDir}
      />
      {state.keyDir !== '' && name !== '' && (
        <p style={{ ...grey('#888', 13), marginTop: -8 }}>
          Pier will be created at: <code style={codeStyle}>{`${state.keyDir}/${name}`}</code>
        </p>
      )}
      <StandaloneBoot
        {...props}
        flow="key"
        canBoot={state.keyFile !== '' && state.keyDir !== ''}
        onBoot={actions.bootKey}
      />
    </>
  );
}

function ExistingScreen(props: ScreenProps) {
  const { state, actions } = props;
  return (
    <>
      <h2 style={headingStyle}>Boot Existing Server</h2>
      <p style={grey('#666')}>
        Select the pier folder of your existing Urbit server (moon, planet, comet, etc). The Urbit
        binary will be detected automatically from the same directory — or downloaded if not found.
      </p>
      <PathField
        label="Pier folder"
        value={state.existingPier}
        placeholder="Select your pier folder…"
        onBrowse={actions.browseExistingPier}
      />
      <StandaloneBoot
        {...props}
        flow="existing"
        canBoot={state.existingPier !== ''}
        onBoot={actions.bootExisting}
      />
    </>
  );
}

const SCREENS: Record<Screen, (props: ScreenProps) => ReactNode> = {
  welcome: WelcomeScreen,
  setup: SetupScreen,
  download: DownloadScreen,
  boot: CometBootScreen,
  key: KeyScreen,
  existing: ExistingScreen,
};
