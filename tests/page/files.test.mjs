// Reading chosen files: which are workbooks, and their bytes as the base64 text
// the service decodes (checked against node's own encoder).
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { bytesToBase64, fileToBase64, isWorkbookName } from '../../frontend/src/files.js';

const bytes = (n, seed = 7) => Uint8Array.from({ length: n }, (_, i) => (i * 131 + seed * (i >> 8)) & 0xff);

test('base64 matches the standard encoding: padding, every byte value, and files longer than one chunk', () => {
  const cases = [
    ['empty', new Uint8Array(0)],
    ['one byte (two pads)', Uint8Array.of(0xfb)],
    ['two bytes (one pad)', Uint8Array.of(0xff, 0x00)],
    ['three bytes (no pad)', Uint8Array.of(0x50, 0x4b, 0x03)],
    ['every byte value', Uint8Array.from({ length: 256 }, (_, i) => i)],
    // A class workbook runs to tens of kilobytes: many chunks, the last one partial.
    ['three chunks and a byte', bytes(3 * 0x8000 + 1)],
    ['a 200 kB workbook', bytes(200_003, 3)],
  ];
  for (const [name, data] of cases) {
    assert.equal(bytesToBase64(data), Buffer.from(data).toString('base64'), name);
  }
  // An ArrayBuffer, as file.arrayBuffer() gives, and a view into part of one.
  const data = bytes(1000);
  assert.equal(bytesToBase64(data.buffer), Buffer.from(data).toString('base64'));
  assert.equal(bytesToBase64(data.subarray(10, 20)), Buffer.from(data.subarray(10, 20)).toString('base64'));
});

test("a chosen file's bytes arrive as base64 unchanged", async () => {
  const data = bytes(70_000);
  const file = new File([data], 'JHS 2B.xlsx');
  assert.deepEqual(Buffer.from(await fileToBase64(file), 'base64'), Buffer.from(data));
});

test('spreadsheet names, in any case, are workbooks; anything else is a CSV sheet', () => {
  const cases = [
    ['JHS 2B - Mathematics.xlsx', true],
    ['MARKS.XLSX', true],
    ['marks.XlSx', true],
    ['marks.csv', false],
    // Old and other spreadsheet files go to the service, which says how to save them.
    ['marks.xls', true],
    ['marks.xlsm', true],
    ['marks.ods', true],
    ['marks.xlsx.csv', false],
    ['marks.txt', false],
    ['xlsx', false],
    ['', false],
    [undefined, false],
  ];
  for (const [name, want] of cases) assert.equal(isWorkbookName(name), want, String(name));
});
