import { updateBannerText, type AvailableUpdate } from '../updates';

export interface UpdateBannerProps {
  update: AvailableUpdate;
  onLater: () => void;
}

export function UpdateBanner({ update, onLater }: UpdateBannerProps) {
  const installNow = () => {
    // On success the program relaunches; on failure the banner stays for another try.
    update.install().catch((err: unknown) => {
      console.error('Update install failed:', err);
      window.alert('Update failed to install. Please try again.');
    });
  };
  return (
    <div className="update-banner">
      <span>{updateBannerText(update)}</span>
      <button type="button" onClick={installNow}>
        Update Now
      </button>
      <button type="button" onClick={onLater}>
        Later
      </button>
    </div>
  );
}
