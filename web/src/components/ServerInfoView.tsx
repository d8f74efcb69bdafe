import type { LoomValue, ShipInfo } from '../types';

export interface ServerInfoViewProps {
  ships: ShipInfo[];
  onStop: (pierPath: string) => void;
  onRestart: (pierPath: string, loom: LoomValue) => void;
  onDelete: (pierPath: string) => void;
  onRemove: (pierPath: string) => void;
  onCheckForUpdates?: () => void;
  checkingUpdate: boolean;
}

// Mounting point for the "Server Information" view. Only its update button exists so far.
export function ServerInfoView({ onCheckForUpdates, checkingUpdate }: ServerInfoViewProps) {
  return (
    <div className="server-info-view" style={{ padding: 24 }}>
      {onCheckForUpdates && (
        <button type="button" onClick={onCheckForUpdates} disabled={checkingUpdate}>
          {checkingUpdate ? 'Checking…' : 'Check for Updates'}
        </button>
      )}
    </div>
  );
}
