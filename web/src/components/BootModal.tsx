import type { MouseEvent } from 'react';
import { BootWizard } from './BootWizard';

export interface BootModalProps {
  onClose: () => void;
  onComplete: () => void;
}

export function BootModal({ onClose, onComplete }: BootModalProps) {
  // Only a click on the dark area itself closes; clicks inside the box bubble up here too.
  const onOverlayClick = (e: MouseEvent<HTMLDivElement>) => {
    if (e.target === e.currentTarget) onClose();
  };
  return (
    <div className="modal-overlay" onClick={onOverlayClick}>
      <div className="modal-content">
        <button type="button" className="modal-close" onClick={onClose}>
          ✕
        </button>
        <BootWizard onComplete={onComplete} />
      </div>
    </div>
  );
}
