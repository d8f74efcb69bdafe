/** What a one-ship view shows while the list holds no ship, in the view's own frame. */
export function EmptyViewBlock({ className, title, text }: { className: string; title: string; text: string }) {
  return (
    <div className={`${className} one-ship-view`}>
      <div className="empty-view">
        <div className="empty-view-title">{title}</div>
        <div className="empty-view-text">{text}</div>
      </div>
    </div>
  );
}
