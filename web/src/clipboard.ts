/** How long an access code, once copied, stays shown in place of its button's label. */
export const CODE_SHOWN_MS = 15_000;

/** Copies text to the clipboard. A refused or missing clipboard is not reported to the user. */
export function copyText(text: string): void {
  Promise.resolve()
    .then(() => navigator.clipboard.writeText(text))
    .catch(() => {});
}
