import { Fragment, useEffect, useReducer, type ReactNode } from 'react';
import { errorText, invoke, openDialog, openUrl, type OpenDialogOptions } from '../bridge';
import type { ShipLogPayload } from '../types';
import { useBridgeEvent } from '../useBridgeEvent';
import {
  COMET_SCREENS,
  INITIAL_STATE,
  wizardReducer,
  type Flow,
  type FlowState,
  type Screen,
  type WizardAction,
  type WizardState,
} from './bootFlows';
import { LogView } from './LogView';
import { LoomSelector } from './LoomSelector';

export interface BootWizardProps {
  onComplete: () => void;
}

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
  return (
    <button type="button" className={`wizard-button is-${kind}`} disabled={disabled} onClick={onClick}>
      {children}
    </button>
  );
}

/** A path that may wrap only after its separators, never inside a folder's name. */
export function PathText({ path }: { path: string }) {
  const parts = path.split(/(?<=[\\/])/);
  return (
    <>
      {parts.map((part, i) => (
        <Fragment key={i}>
          {i > 0 && <wbr />}
          <span className="path-part">{part}</span>
        </Fragment>
      ))}
    </>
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
    <div className="wizard-field-group">
      <label className="wizard-label">
        {label}
        <div className="wizard-path-row">
          <input readOnly className="wizard-field is-path" value={value} placeholder={placeholder} onClick={onBrowse} />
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
    <p role="alert" className="wizard-text wizard-error">
      {text}
    </p>
  );
}

function ProgressDots({ screen }: { screen: Screen }) {
  const at = COMET_SCREENS.indexOf(screen);
  return (
    <div className="progress-dots">
      {COMET_SCREENS.map((s, i) => (
        <span key={s} className={`progress-dot${i <= at ? ' is-reached' : ''}`} />
      ))}
    </div>
  );
}

function SuccessBox({ flow, onOpen }: { flow: FlowState; onOpen: () => void }) {
  return (
    <div className="boot-success">
      <strong>✅ Server is running!</strong>
      {flow.code ? (
        <p className="boot-success-code">
          Access code: <strong>{flow.code}</strong>
        </p>
      ) : (
        <p className="boot-success-waiting">Waiting for access code from dojo…</p>
      )}
      <div className="boot-success-open">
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
    invoke('get_platform_info').then(
      (platform) => {
        if (active) dispatch({ type: 'platform', platform });
      },
      (err: unknown) => console.error('get_platform_info failed:', err),
    );
    return () => {
      active = false;
    };
  }, []);

  useBridgeEvent<{ percent?: unknown }>('download-progress', (p) => {
    if (typeof p?.percent === 'number' && Number.isFinite(p.percent)) {
      dispatch({ type: 'progress', percent: p.percent });
    }
  });
  useBridgeEvent<ShipLogPayload>('ship-log', (p) => {
    if (typeof p?.line === 'string') dispatch({ type: 'shipLog', line: p.line, pierPath: p.pier_path });
  });
  useBridgeEvent<{ pier_path?: string; url?: string }>('ship-ready', (p) => {
    if (typeof p?.pier_path === 'string' && typeof p.url === 'string') {
      dispatch({ type: 'shipReady', pierPath: p.pier_path, url: p.url });
    }
  });
  useBridgeEvent<{ pier_path?: string; code?: string }>('ship-code', (p) => {
    if (typeof p?.pier_path === 'string' && typeof p.code === 'string') {
      dispatch({ type: 'shipCode', pierPath: p.pier_path, code: p.code });
    }
  });
  useBridgeEvent<{ pier_path?: string }>('ship-exited', (p) => {
    if (typeof p?.pier_path === 'string') dispatch({ type: 'shipExited', pierPath: p.pier_path });
  });

  const actions = useWizardActions(state, dispatch, onComplete);

  const { title, View, fitted } = SCREENS[state.screen];

  // The head (progress dots and title; the modal's ✕ sits in its corner) stays put while the
  // body under it scrolls, so the person always sees where they are and how to leave.
  return (
    <div className="boot-wizard">
      <div className="wizard-head">
        {COMET_SCREENS.includes(state.screen) && <ProgressDots screen={state.screen} />}
        <h2 className="wizard-heading">{title}</h2>
      </div>
      <div className={`wizard-body${fitted ? ' is-fitted' : ''}`}>
        <View state={state} dispatch={dispatch} actions={actions} />
      </div>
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
      const binaryPath = await invoke('download_urbit', { destDir: state.cometDir });
      dispatch({ type: 'downloadDone', binaryPath });
    } catch (err) {
      dispatch({ type: 'downloadFailed', error: errorText(err) });
    }
  };

  const boot = async (flow: Flow, call: (loomSize: string) => Promise<unknown>) => {
    dispatch({ type: 'bootStart', flow });
    try {
      // Success changes nothing here: the flow follows its ship through the events from now on.
      await call(state.flows[flow].loom);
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
      boot('comet', (loomSize) =>
        invoke('boot_comet', {
          binaryPath: state.cometBinary,
          pierDir: state.cometDir,
          // Sent exactly as typed; the native side refuses names it cannot use as a folder.
          cometName: state.cometName,
          loomSize,
        }),
      ),
    bootKey: () =>
      boot('key', (loomSize) => invoke('boot_key', { keyFilePath: state.keyFile, pierDir: state.keyDir, loomSize })),
    bootExisting: () =>
      boot('existing', (loomSize) => invoke('boot_existing', { pierPath: state.existingPier, loomSize })),
    open,
  };
}

function WelcomeScreen({ state, dispatch }: ScreenProps) {
  const { platform } = state;
  return (
    <>
      <p className="wizard-text">Let's get your Urbit server running. Choose an option below:</p>
      <p className="wizard-text is-note is-small">
        A <strong>comet</strong> is a free, self-generated Urbit identity — no ownership, no cost,
        great for exploring. If you already own a planet, moon, or star, use one of the other options.
      </p>
      {platform && (
        <p className="wizard-text is-note is-small">
          Detected: <strong>{platform.os}</strong> / <strong>{platform.arch}</strong>
          {!platform.supported && <span className="wizard-unsupported"> — unsupported platform</span>}
        </p>
      )}
      <div className="wizard-choices">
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
      <PathField
        label="Where should your server live?"
        value={state.cometDir}
        placeholder="Choose a directory…"
        onBrowse={actions.browseCometDir}
      />
      <div className="wizard-field-group">
        <label className="wizard-label">
          Name your comet's folder
          <input
            value={state.cometName}
            placeholder="my-urbit"
            onChange={(e) => dispatch({ type: 'set', patch: { cometName: e.target.value } })}
            className="wizard-field is-name"
          />
        </label>
      </div>
      <p className="wizard-text is-hint is-small">
        This is just the folder name — Urbit will generate a free comet identity automatically.
        Comets are temporary and unowned, but fully functional Urbit server.
      </p>
      <div className="wizard-buttons is-spaced">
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
      <p className="wizard-text is-note">
        Fetching the Urbit runtime for {os}/{arch}…
      </p>
      {state.downloading ? (
        <>
          <div
            role="progressbar"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={state.percent}
            className="download-track"
          >
            <div
              className="download-fill"
              // The fill's width is the download's progress, the one look set at run time.
              style={{ width: `${Math.min(100, Math.max(0, state.percent))}%` }}
            />
          </div>
          <p className="wizard-text is-note below-bar">{state.percent}% downloaded</p>
        </>
      ) : (
        <>
          <ErrorLine text={state.error} />
          <div className="wizard-buttons">
            <Button kind="secondary" onClick={() => dispatch({ type: 'screen', screen: 'setup' })}>
              ← Back
            </Button>
            <Button onClick={actions.download}>Download Runtime</Button>
          </div>
          <div className="wizard-runtime-file">
            <p className="wizard-text is-note">Already have the Urbit runtime?</p>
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
  return <p className="wizard-text is-note">{BOOTING_LINE}</p>;
}

function CometBootScreen({ state, dispatch, actions }: ScreenProps) {
  const flow = state.flows.comet;
  const live = flow.address !== '';
  return (
    <>
      {!flow.booting && !live && (
        <>
          <p className="wizard-text">
            Ready to boot <strong>{state.cometName}</strong>.
          </p>
          <p className="wizard-text is-note is-small">
            Urbit will mine a free comet identity for you — this takes a few minutes. The terminal
            below will show progress.
          </p>
          <LoomSelector
            purpose="boot"
            value={flow.loom}
            onChange={(loom) => dispatch({ type: 'loom', flow: 'comet', loom })}
          />
          <ErrorLine text={state.error} />
          <div className="wizard-buttons">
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
      <LogView logs={flow.log} revealOnOpen />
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
        value={flow.loom}
        onChange={(loom) => dispatch({ type: 'loom', flow: name, loom })}
      />
      <ErrorLine text={state.error} />
      {!flow.booting && !live && (
        <div className="wizard-buttons">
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
      {flow.log.length > 0 && <LogView logs={flow.log} revealOnOpen />}
    </>
  );
}

function KeyScreen(props: ScreenProps) {
  const { state, actions } = props;
  const name = state.keyShipName;
  return (
    <>
      <p className="wizard-text is-note">
        Use this to boot a moon, planet, star, or galaxy for the first time using a{' '}
        <code className="wizard-code">.key</code> file. The server name will be read from the filename.
      </p>
      <PathField
        label="Key file (.key)"
        value={state.keyFile}
        placeholder="Select your .key file…"
        onBrowse={actions.browseKeyFile}
      />
      {name !== '' && (
        <p className="wizard-text is-detected follows-field">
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
        <p className="wizard-text is-hint is-small follows-field">
          Pier will be created at: <code className="wizard-code">
            <PathText path={`${state.keyDir}/${name}`} />
          </code>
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
      <p className="wizard-text is-note">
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

interface ScreenFace {
  title: string;
  View: (props: ScreenProps) => ReactNode;
  /** The terminal gives up height, down to a floor, so that the screen fits a short dialog. */
  fitted?: boolean;
}

const SCREENS: Record<Screen, ScreenFace> = {
  welcome: { title: 'Welcome to Zorvek', View: WelcomeScreen },
  setup: { title: 'Set Up Your Free Comet', View: SetupScreen },
  download: { title: 'Downloading Urbit Runtime', View: DownloadScreen },
  boot: { title: 'Boot Your Server', View: CometBootScreen, fitted: true },
  key: { title: 'Boot from Key File', View: KeyScreen },
  existing: { title: 'Boot Existing Server', View: ExistingScreen },
};
