import { checkUpdate, downloadAndInstallUpdate, errorText, relaunch } from './bridge';

export type UpdateCheckResult =
  | { status: 'available'; version: string; notes: string; install: () => Promise<void> }
  | { status: 'none' }
  | { status: 'error'; message: string };

export type AvailableUpdate = Extract<UpdateCheckResult, { status: 'available' }>;

/** Never fails: a failed check is reported as status "error". */
export async function check_app_update(): Promise<UpdateCheckResult> {
  try {
    const offer = await checkUpdate();
    if (!offer) return { status: 'none' };
    return {
      status: 'available',
      version: String(offer.version),
      notes: offer.body ?? '',
      install: async () => {
        await downloadAndInstallUpdate();
        await relaunch();
      },
    };
  } catch (err) {
    return { status: 'error', message: errorText(err) };
  }
}

export function updateBannerText(update: Pick<AvailableUpdate, 'version' | 'notes'>): string {
  const head = `Version ${update.version} is available`;
  return update.notes ? `${head}: ${update.notes}` : head;
}
