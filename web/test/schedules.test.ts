import { describe, expect, it } from 'vitest';
import {
  defaultScheduleRow,
  format_schedule_time,
  intervalToSend,
  normalize_start_time,
  schedule_badge_tone,
  scheduleRowsFrom,
  schedule_status_label,
} from '../src/schedules';
import type { MemorySchedule } from '../src/types';
import { scheduleRecord } from './helpers';

describe('normalize_start_time', () => {
  it.each([
    ['7:05', '07:05'],
    ['07:05', '07:05'],
    ['0:00', '00:00'],
    ['23:59', '23:59'],
    ['24:00', '03:00'],
    ['12:60', '03:00'],
    ['7:5', '03:00'],
    ['007:05', '03:00'],
    [' 07:05', '03:00'],
    ['07:05 ', '03:00'],
    ['07:05:00', '03:00'],
    ['+7:05', '03:00'],
    ['-1:05', '03:00'],
    ['07-05', '03:00'],
    ['٠٧:٠٥', '03:00'],
    ['', '03:00'],
  ])('%j gives %s', (text, expected) => {
    expect(normalize_start_time(text)).toBe(expected);
  });
});

describe('intervalToSend', () => {
  it.each([
    [7, 7],
    [1, 1],
    [2.7, 2],
    [0.5, 1],
    [0, 1],
    [-3, 1],
    [Number.NaN, 1],
    // Beyond the record's range the shell refuses it, and that refusal is shown under the row.
    [5_000_000_000, 5_000_000_000],
  ])('%s days sends %s', (days, expected) => {
    expect(intervalToSend(days)).toBe(expected);
  });
});

describe('status badge', () => {
  const facts = (hasSchedule: boolean, running: boolean, lastStatus: string | null) => ({
    hasSchedule,
    running,
    lastStatus,
  });
  const [RUNNING, SUCCESS, WAITING, ERROR, SAVED, UNSET] = [
    'running', 'success', 'waiting', 'error', 'saved', 'unset',
  ] as const;

  // The label asks hasSchedule first, the tone last: both orders are pinned here.
  it.each([
    { row: facts(false, false, null), label: 'Not set', tone: UNSET },
    { row: facts(false, true, 'success'), label: 'Not set', tone: RUNNING },
    { row: facts(false, false, 'error'), label: 'Not set', tone: ERROR },
    { row: facts(false, false, 'waiting'), label: 'Not set', tone: WAITING },
    { row: facts(true, true, 'error'), label: 'Running', tone: RUNNING },
    { row: facts(true, true, null), label: 'Running', tone: RUNNING },
    { row: facts(true, false, 'success'), label: 'Healthy', tone: SUCCESS },
    { row: facts(true, false, 'waiting'), label: 'Waiting', tone: WAITING },
    { row: facts(true, false, 'error'), label: 'Error', tone: ERROR },
    { row: facts(true, false, 'running'), label: 'Saved', tone: SAVED },
    { row: facts(true, false, null), label: 'Saved', tone: SAVED },
    { row: facts(true, false, 'Success'), label: 'Saved', tone: SAVED },
  ])('$row.hasSchedule/$row.running/$row.lastStatus reads $label', ({ row, label, tone }) => {
    expect(schedule_status_label(row)).toBe(label);
    expect(schedule_badge_tone(row)).toBe(tone);
  });
});

describe('format_schedule_time', () => {
  const NOON_UTC = Date.UTC(2025, 0, 15, 12, 0) / 1000;
  it.each([
    { at: null, locale: 'en-US', zone: 'UTC', text: '--' },
    { at: undefined, locale: 'en-US', zone: 'UTC', text: '--' },
    { at: 0, locale: 'en-US', zone: 'UTC', text: '--' },
    { at: NOON_UTC, locale: 'en-US', zone: 'UTC', text: 'Jan 15, 12:00 PM' },
    { at: NOON_UTC + 5 * 60, locale: 'en-US', zone: 'America/New_York', text: 'Jan 15, 07:05 AM' },
    { at: NOON_UTC, locale: 'en-GB', zone: 'Europe/Berlin', text: '15 Jan, 13:00' },
    { at: NOON_UTC, locale: 'en-GB', zone: 'Asia/Tokyo', text: '15 Jan, 21:00' },
    // A run before 1970 is still an instant, not "no run".
    { at: -86_400, locale: 'en-GB', zone: 'UTC', text: '31 Dec, 00:00' },
  ])('$at in $locale $zone is $text', ({ at, locale, zone, text }) => {
    expect(format_schedule_time(at, locale, zone)).toBe(text);
  });
});

describe('scheduleRowsFrom', () => {
  const record = scheduleRecord;


  it('fills the row of each record and leaves the others at their defaults, in table order', () => {
    const rows = scheduleRowsFrom([
      record({ op: 'chop', intervalDays: 3, enabled: false, startTime: '4:30', lastRunAt: 100 }),
      record({ op: 'meld', lastStatus: 'error', lastError: 'pier locked', nextRunAt: 200 }),
      record({ op: 'defrag' }),
    ]);
    expect(rows.map((r) => r.id)).toEqual(['pack', 'meld', 'roll', 'chop']);
    expect(rows[0]).toEqual(defaultScheduleRow('pack'));
    expect(rows[2]).toEqual(defaultScheduleRow('roll'));
    expect(rows[0]).toMatchObject({ intervalDays: 7, enabled: true, startTime: '03:00', hasSchedule: false });
    expect(rows[3]).toMatchObject({
      intervalDays: 3,
      enabled: false,
      startTime: '04:30',
      hasSchedule: true,
      lastRunAt: 100,
      error: '',
    });
    expect(rows[1]).toMatchObject({ nextRunAt: 200, lastError: 'pier locked', error: 'pier locked' });
  });

  it('keeps a last error apart from the row error unless the last run failed', () => {
    const [row] = scheduleRowsFrom([record({ lastStatus: 'success', lastError: 'old note' })]);
    expect([row.lastError, row.error]).toEqual(['old note', '']);
  });

  it('reads a record without its optional keys as the defaults', () => {
    const bare = { pierPath: 'p', op: 'roll', intervalDays: 2, enabled: true } as MemorySchedule;
    expect(scheduleRowsFrom([bare])[2]).toMatchObject({
      startTime: '03:00',
      lastRunAt: null,
      nextRunAt: null,
      lastStatus: null,
      lastError: '',
      running: false,
      hasSchedule: true,
    });
  });
});
