import { describe, expect, it } from 'vitest';
import { format_pier_size } from '../src/format';

const KB = 1024;
const MB = KB * 1024;
const GB = MB * 1024;
const TB = GB * 1024;

describe('format_pier_size', () => {
  it.each([
    [0, '0 B'],
    [1, '1 B'],
    [1023, '1023 B'],
    [1024, '1 KB'],
    [1535, '1 KB'],
    [1536, '2 KB'],
    [MB - 1, '1024 KB'],
    [MB, '1.0 MB'],
    [1.25 * MB, '1.3 MB'],
    [1.75 * MB, '1.8 MB'],
    [1.24 * MB, '1.2 MB'],
    [1610612736, '1.5 GB'],
    [TB, '1.0 TB'],
    [1024 * TB, '1024.0 TB'],
    [5000 * TB, '5000.0 TB'],
  ])('%d bytes read %s', (bytes, text) => {
    expect(format_pier_size(bytes)).toBe(text);
  });
});
