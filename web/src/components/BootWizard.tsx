export interface BootWizardProps {
  onComplete: () => void;
}

// Mounting point for the boot wizard shown in the boot modal.
export function BootWizard(_props: BootWizardProps) {
  return <div className="boot-wizard" style={{ minHeight: 240 }} />;
}
