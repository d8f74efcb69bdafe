import { useRef, type MouseEvent } from 'react';
import { BootWizard } from './BootWizard';

export interface BootModalProps {
  onClose: () => void;
  onComplete: () => void;
}

export function BootModal({ onClose, onComplete }: BootModalProps) {
  // Only a click that both starts and ends on the dark area closes. A browser sends the click of
  // a press inside the box and a release outside it (selecting text, say) to the overlay too,
  // and closing then would throw the wizard's progress away.
  const pressedOnOverlay = useRef(false);
  const releasedOnOverlay = useRef(false);
  const onOverlay = (e: MouseEvent<HTMLDivElement>) => e.target === e.currentTarget;

  const onClick = (e: MouseEvent<HTMLDivElement>) => {
    const close = pressedOnOverlay.current && releasedOnOverlay.current && onOverlay(e);
    pressedOnOverlay.current = false;
    releasedOnOverlay.current = false;
    if (close) onClose();
  };

  return (
    <div
      className="modal-overlay"
      onMouseDown={(e) => {
        pressedOnOverlay.current = onOverlay(e);
      }}
      onMouseUp={(e) => {
        releasedOnOverlay.current = onOverlay(e);
      }}
      onClick={onClick}
    >
      <div className="modal-content">
        <button type="button" className="modal-close" onClick={onClose}>
          ✕
        </button>
        <BootWizard onComplete={onComplete} />
      </div>
    </div>
  );
}
