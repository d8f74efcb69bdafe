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

export type CommandArgs = Record<string, unknown>;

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

export async function invoke<T = unknown>(command: string, args: CommandArgs = {}): Promise<T> {
  const ipc = transport();
  if (!ipc) throw MISSING_BRIDGE_ERROR;
  try {
    return (await ipc.invoke(command, args)) as T;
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
  return invoke<string | null>('plugin:dialog|open', { ...options });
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
  return (await invoke<UpdateOffer | null>('plugin:updater|check', {})) ?? null;
}

export async function downloadAndInstallUpdate(): Promise<void> {
  await invoke('plugin:updater|download_and_install', {});
}

export async function relaunch(): Promise<void> {
  await invoke('plugin:process|restart', {});
}
