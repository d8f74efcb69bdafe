import { useEffect, useRef, useState } from 'react';
import { errorText, invoke } from '../bridge';

export const NICKNAME_MAX_CHARS = 80;

export interface NicknameEditorProps {
  pierPath: string;
  /** The record's nickname, which the field starts from. */
  nickname: string;
  /** Closes the editor: after a save, or on "Cancel". */
  onClose: () => void;
}

/** The open nickname editor; each opening starts from the record's nickname with no error. */
export function NicknameEditor({ pierPath, nickname, onClose }: NicknameEditorProps) {
  const [text, setText] = useState(nickname);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');
  // A reply that comes after the editor closed changes nothing.
  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);

  const save = () => {
    setSaving(true);
    setError('');
    // Sent exactly as typed: the native side trims it and refuses a nickname that is too long.
    invoke('set_server_nickname', { pierPath, nickname: text }).then(
      () => {
        if (!shown.current) return;
        setSaving(false);
        onClose();
      },
      (err: unknown) => {
        if (!shown.current) return;
        setError(errorText(err));
        setSaving(false);
      },
    );
  };

  return (
    <div className="nickname-editor">
      <div className="nickname-row">
        <input
          type="text"
          value={text}
          placeholder="Server nickname"
          maxLength={NICKNAME_MAX_CHARS}
          onChange={(e) => setText(e.target.value)}
          autoFocus
        />
        <button type="button" className="small-button is-primary" disabled={saving} onClick={save}>
          {saving ? 'Saving...' : 'Save'}
        </button>
        <button type="button" className="small-button" disabled={saving} onClick={onClose}>
          Cancel
        </button>
      </div>
      {error && <div className="form-error">{error}</div>}
    </div>
  );
}
