const PIER_SIZE_UNITS = ['B', 'KB', 'MB', 'GB', 'TB'] as const;

/**
 * A byte count as the page shows it: "1023 B", "2 KB", "1.0 MB", "1.5 GB". Bytes and kilobytes
 * are whole numbers, larger units carry one decimal; halves round up. Sizes beyond a terabyte
 * stay in terabytes.
 */
export function format_pier_size(bytes: number): string {
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < PIER_SIZE_UNITS.length - 1) {
    value /= 1024;
    unit++;
  }
  // Dividing by 1024 is exact in binary, so a half here is a true half and rounds up.
  const shown = unit < 2 ? String(Math.round(value)) : (Math.round(value * 10) / 10).toFixed(1);
  return `${shown} ${PIER_SIZE_UNITS[unit]}`;
}
