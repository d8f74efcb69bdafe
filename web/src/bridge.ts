/*
 * The page's one way to the native side.
 *
 * Wire protocol. Before the page loads, the native shell injects
 *
 *   window.__ZORVEK_IPC__ = {
 *     invoke(cmd: string, args: object): Promise<any>,
 *     listen(event: string, handler: (payload: any) => void): Promise<() => void>,
 *   }
 *
 * invoke() resolves with the command's JSON reply or rejects with its error text. listen()
 * resolves with the unsubscribe function once the subscription stands; the handler receives
 * each event's JSON payload.
 *
 * Names passed to invoke():
 *   - Zorvek's own 42 commands, by their snake_case names (get_running_ships, stop_ship_main, …),
 *     with one object of camelCase arguments.
 *   - Shell plug-in calls, which never reach the command dispatcher:
 *       "plugin:dialog|open"                 {title?, directory?, multiple?, filters?: [{name, extensions}]}
 *                                            → the chosen path (string) or null
 *       "plugin:opener|open_url"             {url} → null
 *       "plugin:updater|check"               {} → null when there is no update,
 *                                            else {version, currentVersion, date, body}
 *       "plugin:updater|download_and_install" {} → null once the offered update is installed
 *       "plugin:process|restart"             {} → relaunches the program
 *
 * Components use the functions below and never window.__ZORVEK_IPC__ itself, so tests and the
 * plain-browser run can stand a mock in its place.
 */

import type { PlatformInfo } from './components/bootFlows';
import type { MemorySchedule, ShipInfo } from './types';

export interface ZorvekIpc {
  invoke(cmd: string, args: object): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
}

declare global {
  interface Window {
    __ZORVEK_IPC__?: ZorvekIpc;
  }
}

export const MISSING_BRIDGE_ERROR =
  'Zorvek native bridge is not available: window.__ZORVEK_IPC__ was not injected';

type NoArgs = Record<string, never>;
type Pier = { pierPath: string };

/**
 * Every call the page makes, by name: its arguments and its reply. A command outside this map,
 * or a call with the wrong arguments, does not compile.
 */
export interface Commands {
  get_running_ships: { args: NoArgs; reply: ShipInfo[] };
  append_ship_log_line: { args: Pier & { line: string }; reply: null };
  stop_ship_main: { args: Pier; reply: null };
  restart_ship: { args: Pier & { loomSize: string }; reply: null };
  delete_ship: { args: Pier; reply: null };
  remove_ship: { args: Pier; reply: null };
  conn_get_version: { args: Pier; reply: unknown };
  recode: { args: Pier; reply: string };
  open_ship_logs_folder: { args: NoArgs; reply: null };
  set_server_nickname: { args: Pier & { nickname: string }; reply: null };
  set_ship_icon: { args: Pier & { shipIcon: string }; reply: null };
  list_public_svg_icons: { args: NoArgs; reply: string[] };
  request_access_code: { args: Pier; reply: null };
  refresh_ship_size_command: { args: Pier; reply: number };
  render_sigil: { args: { patp: string; icon: boolean; size: number; margin: boolean }; reply: string };
  pack_ship: { args: Pier; reply: null };
  meld_ship: { args: Pier; reply: null };
  roll_ship: { args: Pier; reply: null };
  chop_ship: { args: Pier; reply: null };
  runtime_update: { args: Pier; reply: null };
  get_memory_schedules_for_ship: { args: Pier; reply: MemorySchedule[] };
  set_memory_schedule: {
    args: { schedule: { pierPath: string; op: string; intervalDays: number; enabled: boolean; startTime: string } };
    reply: null;
  };
  clear_memory_schedule: { args: Pier & { op: string }; reply: null };
  clear_all_memory_schedules_for_ship: { args: Pier; reply: null };
  get_platform_info: { args: NoArgs; reply: PlatformInfo };
  download_urbit: { args: { destDir: string }; reply: string };
  boot_comet: { args: { binaryPath: string; pierDir: string; cometName: string; loomSize: string }; reply: null };
  boot_key: { args: { keyFilePath: string; pierDir: string; loomSize: string }; reply: null };
  boot_existing: { args: Pier & { loomSize: string }; reply: null };
  'plugin:dialog|open': { args: OpenDialogOptions; reply: string | null };
  'plugin:opener|open_url': { args: { url: string }; reply: null };
  'plugin:updater|check': { args: NoArgs; reply: UpdateOffer | null };
  'plugin:updater|download_and_install': { args: NoArgs; reply: null };
  'plugin:process|restart': { args: NoArgs; reply: null };
}

export type CommandName = keyof Commands;
export type CommandArgs<C extends CommandName> = Commands[C]['args'];
export type CommandReply<C extends CommandName> = Commands[C]['reply'];

function transport(): ZorvekIpc | undefined {
  return typeof window === 'undefined' ? undefined : window.__ZORVEK_IPC__;
}

// The page shows command errors unchanged, so every rejection is flattened to its plain text.
export function errorText(err: unknown): string {
  if (typeof err === 'string') return err;
  if (err instanceof Error) return err.message;
  if (err && typeof err === 'object' && 'message' in err) {
    return String((err as { message: unknown }).message);
  }
  try {
    const json = JSON.stringify(err);
    if (json !== undefined) return json;
  } catch {
    // fall through to String()
  }
  return String(err);
}

/** Calls one command; a command without arguments may leave them out. */
export async function invoke<C extends CommandName>(
  command: C,
  ...[args]: NoArgs extends CommandArgs<C> ? [CommandArgs<C>?] : [CommandArgs<C>]
): Promise<CommandReply<C>> {
  const ipc = transport();
  if (!ipc) throw MISSING_BRIDGE_ERROR;
  try {
    return (await ipc.invoke(command, args ?? {})) as CommandReply<C>;
  } catch (err) {
    throw errorText(err);
  }
}

export async function listen<T = unknown>(
  event: string,
  handler: (payload: T) => void,
): Promise<() => void> {
  const ipc = transport();
  if (!ipc) throw MISSING_BRIDGE_ERROR;
  try {
    return await ipc.listen(event, (payload) => handler(payload as T));
  } catch (err) {
    throw errorText(err);
  }
}

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  directory?: boolean;
  multiple?: boolean;
  filters?: DialogFilter[];
}

export function openDialog(options: OpenDialogOptions = {}): Promise<string | null> {
  return invoke('plugin:dialog|open', { ...options });
}

export async function openUrl(url: string): Promise<void> {
  await invoke('plugin:opener|open_url', { url });
}

export interface UpdateOffer {
  version: string;
  currentVersion: string;
  date?: string | null;
  body?: string | null;
}

export async function checkUpdate(): Promise<UpdateOffer | null> {
  return (await invoke('plugin:updater|check', {})) ?? null;
}

export async function downloadAndInstallUpdate(): Promise<void> {
  await invoke('plugin:updater|download_and_install', {});
}

export async function relaunch(): Promise<void> {
  await invoke('plugin:process|restart', {});
}
