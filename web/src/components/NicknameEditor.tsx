import { ERROR_RED, disabledLook, smallButton } from './cardStyles';

export const NICKNAME_MAX_CHARS = 80;

export interface NicknameEditorProps {
  text: string;
  saving: boolean;
  error: string;
  onText: (text: string) => void;
  onSave: () => void;
  onCancel: () => void;
}

export function NicknameEditor({ text, saving, error, onText, onSave, onCancel }: NicknameEditorProps) {
  return (
    <div className="nickname-editor" style={{ display: 'flex', flexDirection: 'column', gap: 4, marginTop: 6 }}>
      <div style={{ display: 'flex', gap: 6, alignItems: 'center' }}>
        <input
          type="text"
          value={text}
          placeholder="Server nickname"
          maxLength={NICKNAME_MAX_CHARS}
          onChange={(e) => onText(e.target.value)}
          autoFocus
          style={{
            flex: 1,
            minWidth: 0,
            padding: '4px 8px',
            fontSize: 12,
            fontFamily: 'inherit',
            borderRadius: 5,
            border: '1px solid var(--color-border)',
            background: 'var(--field-cell-bg)',
            color: 'var(--color-text-primary)',
          }}
        />
        <button
          type="button"
          disabled={saving}
          onClick={onSave}
          style={{
            ...smallButton,
            background: 'var(--color-blue-primary)',
            border: '1px solid var(--color-blue-primary)',
            color: '#ffffff',
            ...disabledLook(saving),
          }}
        >
          {saving ? 'Saving...' : 'Save'}
        </button>
        <button type="button" disabled={saving} onClick={onCancel} style={{ ...smallButton, ...disabledLook(saving) }}>
          Cancel
        </button>
      </div>
      {error && <div style={{ color: ERROR_RED, fontSize: 11 }}>{error}</div>}
    </div>
  );
}
