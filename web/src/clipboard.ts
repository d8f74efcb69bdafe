/** Copies text to the clipboard. A refused or missing clipboard is not reported to the user. */
export function copyText(text: string): void {
  Promise.resolve()
    .then(() => navigator.clipboard.writeText(text))
    .catch(() => {});
}
