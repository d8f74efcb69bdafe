import { useCallback, useEffect, useRef, useState } from 'react';
import logoUrl from './assets/zorvek-app-logo-square.png';
import { errorText, invoke } from './bridge';
import { BootModal } from './components/BootModal';
import { SchedulerView } from './components/SchedulerView';
import { ServerInfoView } from './components/ServerInfoView';
import { ServersView } from './components/ServersView';
import { UpdateBanner } from './components/UpdateBanner';
import { useListPlace } from './listPlace';
import { appendTerminalLines } from './terminal';
import { nextTheme, readTheme, storeTheme, themeToggleFace } from './theme';
import type { LoomValue, Refusal, ShipInfo, ShipLogPayload, TerminalBuffers, View } from './types';
import { check_app_update, type AvailableUpdate } from './updates';
import { useBridgeEvent } from './useBridgeEvent';

export const SHIP_POLL_MS = 10_000;
export const RESTART_SETTLE_MS = 5_000;
// Lines reach the terminals at most once a frame: ships printing thousands of lines a second
// must not make the page draw thousands of times a second.
export const TERMINAL_FLUSH_MS = 16;

// Events after which the whole list is read again; their payloads are not needed here.
export const LIST_CHANGE_EVENTS = [
  'ship-ready',
  'ship-exited',
  'ship-code',
  'ship-azimuth-name',
  'ship-nickname-updated',
  'ship-icon-updated',
] as const;

const VIEWS: ReadonlyArray<{ view: View; label: string }> = [
  { view: 'ships', label: 'Servers' },
  { view: 'scheduler', label: 'Scheduler' },
  { view: 'serverInfo', label: 'Server Information' },
];

export function serverCountText(n: number): string {
  return `${n} server${n === 1 ? '' : 's'}`;
}

export function AppRoot() {
  const [ships, setShips] = useState<ShipInfo[]>([]);
  const [logs, setLogs] = useState<TerminalBuffers>(() => new Map());
  const [view, setView] = useState<View>('ships');
  const [bootOpen, setBootOpen] = useState(false);
  const [offeredUpdate, setOfferedUpdate] = useState<AvailableUpdate | null>(null);
  const [checkingUpdate, setCheckingUpdate] = useState(false);
  const [theme, setTheme] = useState<string>(() => readTheme());

  // onCheckForUpdates must see the list as it is when clicked, not as it was when rendered.
  const shipsRef = useRef(ships);
  shipsRef.current = ships;
  const restartTimers = useRef(new Set<ReturnType<typeof setTimeout>>());

  const fetchShips = useCallback(async (): Promise<ShipInfo[]> => {
    try {
      const list = await invoke('get_running_ships');
      setShips(list);
      return list;
    } catch (err) {
      console.error('fetchShips failed:', err);
      return [];
    }
  }, []);

  useEffect(() => {
    storeTheme(theme);
  }, [theme]);

  // Each view has a scroll area of its own. The ships list comes back at the card the person
  // left it at; the other views open at their top.
  const mainRef = useRef<HTMLElement>(null);
  const listPlace = useListPlace(mainRef, view === 'ships');

  // Lines wait here for the next flush, so a flood of them draws once a frame.
  const pendingLines = useRef<Array<[string, string]>>([]);
  const flushTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const lastFlush = useRef(-Infinity);
  // How many lines each pier's buffer has taken in, for a terminal being read to say how many
  // arrived meanwhile: a burst can be longer than the buffer.
  const received = useRef(new Map<string, number>());

  useBridgeEvent<ShipLogPayload>('ship-log', (payload) => {
    const pierPath = payload?.pier_path;
    if (typeof pierPath !== 'string' || pierPath === '') return;
    const line = payload.line;
    invoke('append_ship_log_line', { pierPath, line }).catch((err: unknown) =>
      console.error('append_ship_log_line failed:', err),
    );
    pendingLines.current.push([pierPath, line]);
    flushTimer.current ??= setTimeout(
      () => {
        flushTimer.current = undefined;
        lastFlush.current = Date.now();
        const batch = pendingLines.current;
        pendingLines.current = [];
        for (const [pier] of batch) received.current.set(pier, (received.current.get(pier) ?? 0) + 1);
        setLogs((prev) => appendTerminalLines(prev, batch));
      },
      Math.max(0, lastFlush.current + TERMINAL_FLUSH_MS - Date.now()),
    );
  });
  useBridgeEvent(LIST_CHANGE_EVENTS, () => void fetchShips());

  useEffect(() => {
    // Under StrictMode this effect runs, is torn down and runs again; an update check that
    // replies after teardown is dropped.
    let active = true;
    void fetchShips();
    const poll = setInterval(() => void fetchShips(), SHIP_POLL_MS);
    void check_app_update().then((result) => {
      if (active && result.status === 'available') setOfferedUpdate(result);
    });
    const timers = restartTimers.current;
    return () => {
      active = false;
      clearInterval(poll);
      if (flushTimer.current !== undefined) clearTimeout(flushTimer.current);
      flushTimer.current = undefined;
      for (const t of timers) clearTimeout(t);
      timers.clear();
    };
  }, [fetchShips]);

  // Each action answers with the core's refusal, for the place the person acted in to show; the
  // console has it too.
  const onStop = useCallback(
    async (pierPath: string): Promise<Refusal> => {
      let refusal: Refusal = null;
      try {
        await invoke('stop_ship_main', { pierPath });
      } catch (err) {
        console.error(err);
        refusal = errorText(err);
      }
      await fetchShips();
      return refusal;
    },
    [fetchShips],
  );

  const onRestart = useCallback(
    async (pierPath: string, loomSize: LoomValue): Promise<Refusal> => {
      let refusal: Refusal = null;
      try {
        await invoke('restart_ship', { pierPath, loomSize });
      } catch (err) {
        console.error(err);
        refusal = errorText(err);
      }
      // The runtime needs a moment before its new status is worth reading.
      const timers = restartTimers.current;
      const t = setTimeout(() => {
        timers.delete(t);
        void fetchShips();
      }, RESTART_SETTLE_MS);
      timers.add(t);
      return refusal;
    },
    [fetchShips],
  );

  const onDelete = useCallback(
    async (pierPath: string): Promise<Refusal> => {
      let refusal: Refusal = null;
      try {
        await invoke('delete_ship', { pierPath });
      } catch (err) {
        console.error(err);
        refusal = errorText(err);
      }
      await fetchShips();
      return refusal;
    },
    [fetchShips],
  );

  const onRemove = useCallback(async () => {
    const list = await fetchShips();
    if (list.length === 0) setView('ships');
  }, [fetchShips]);

  const onCheckForUpdates = useCallback(async () => {
    setCheckingUpdate(true);
    const versionQueries = shipsRef.current
      .filter((ship) => ship.status === 'running')
      .map((ship) => invoke('conn_get_version', { pierPath: ship.pierPath }).catch(() => undefined));
    const [result] = await Promise.all([check_app_update(), Promise.all(versionQueries)]);
    await fetchShips();
    setCheckingUpdate(false);
    if (result.status === 'available') setOfferedUpdate(result);
    else if (result.status === 'none') window.alert("You're on the latest version.");
    else window.alert("Couldn't check for updates. Try again later.");
  }, [fetchShips]);

  const onBootComplete = useCallback(() => {
    setBootOpen(false);
    void fetchShips();
  }, [fetchShips]);

  const toggle = themeToggleFace(theme);

  return (
    <div className="app-container" data-theme={theme}>
      {offeredUpdate && (
        <UpdateBanner update={offeredUpdate} onLater={() => setOfferedUpdate(null)} />
      )}
      <header className="app-header">
        <div className="header-left">
          <h1>
            <img className="app-logo" src={logoUrl} width={60} height={60} alt="" aria-hidden="true" />
          </h1>
          <span className="ship-count">{serverCountText(ships.length)}</span>
          <nav className="view-switcher" aria-label="Primary views">
            {VIEWS.map(({ view: v, label }) => (
              <button
                key={v}
                type="button"
                className={v === view ? 'view-button is-active' : 'view-button'}
                onClick={() => setView(v)}
              >
                {label}
              </button>
            ))}
          </nav>
        </div>
        <div className="header-right">
          <button
            type="button"
            className="theme-toggle"
            title={toggle.title}
            onClick={() => setTheme(nextTheme)}
          >
            {toggle.icon}
          </button>
          <button type="button" className="boot-button" onClick={() => setBootOpen(true)}>
            + Boot New Server
          </button>
        </div>
      </header>
      <main
        key={view}
        ref={mainRef}
        className={view === 'ships' ? 'ships-grid' : 'scheduler-main'}
        onScroll={view === 'ships' ? listPlace.onScroll : undefined}
      >
        {view === 'ships' && (
          <ServersView ships={ships} logs={logs} received={received.current} onStop={onStop} onRestart={onRestart} />
        )}
        {view === 'scheduler' && <SchedulerView ships={ships} />}
        {view === 'serverInfo' && (
          <ServerInfoView
            ships={ships}
            onStop={onStop}
            onRestart={onRestart}
            onDelete={onDelete}
            onRemove={onRemove}
            onCheckForUpdates={onCheckForUpdates}
            checkingUpdate={checkingUpdate}
          />
        )}
      </main>
      {bootOpen && <BootModal onClose={() => setBootOpen(false)} onComplete={onBootComplete} />}
    </div>
  );
}
