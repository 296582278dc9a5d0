import { describe, expect, it } from 'vitest';
import { labelsCsvFileName, labelsPdfFileName } from '../labels/labelFormat.ts';
import { assemblyJpgName, batchFolderName, cutSheetJpgName, dxfFileNames, previewPdfFileName, reportPdfFileName, safeFileStem } from './exportNames.ts';

const now = Date.parse('2026-12-16T23:30:00Z');

describe('safe names', () => {
  it.each([
    ['  Mutfak Dolabı 3 ', 'Mutfak_Dolab_3'],
    ['!!!', 'FALLBACK'],
    ['', 'FALLBACK'],
    ['Salon (Kat 2)', 'Salon_Kat_2'],
    ['../../etc/passwd', 'etc_passwd'],
    ['a__b--c', 'a__b--c'],
    ['صالون', 'FALLBACK'],
  ])('%j -> %s', (name, stem) => {
    expect(safeFileStem(name, 'FALLBACK')).toBe(stem);
  });

  it('a project named only "!!!" falls back to each export word', () => {
    expect(previewPdfFileName('!!!', 'SUMMARY', 'tr')).toBe('proje_malzeme_ekstresi_tr.pdf');
    expect(previewPdfFileName('!!!', 'FULL', 'en')).toBe('proje_tam_rapor_en.pdf');
    expect(reportPdfFileName('!!!', 'ar')).toBe('proje_kesim_raporu_ar.pdf');
    expect(batchFolderName('!!!', 'DXF', now)).toBe('kesim_dxf_2026-12-16_DXF');
    expect(batchFolderName('!!!', 'JPG', now)).toBe('kesim_semalari_2026-12-16_JPG');
    expect(batchFolderName('!!!', 'MONTAJ_JPG', now)).toBe('montaj_semalari_2026-12-16_MONTAJ_JPG');
    expect(batchFolderName('Ev 12', 'DXF', now)).toBe('Ev_12_2026-12-16_DXF');
  });

  it('assembly image names carry the cleaned area name, else the code', () => {
    expect(assemblyJpgName(1, 'A1', 'Salon (Kat 2)', 4200, 3100)).toBe('01_A1_Salon_Kat_2_4200x3100.jpg');
    expect(assemblyJpgName(12, 'A12', 'غرفة', 900, 800)).toBe('12_A12_A12_900x800.jpg');
    expect(cutSheetJpgName(3, 'T3', 2800, 2070, 4)).toBe('03_T3_2800x2070_x4.jpg');
  });

  it('label file names', () => {
    expect(labelsCsvFileName('de', 31)).toBe('labels_de_31pcs.csv');
    expect(labelsPdfFileName('US_LETTER_AVERY5160', 'en', 31)).toBe('labels_us_letter_avery5160_en_31pcs.pdf');
  });
});

describe('dxfFileNames', () => {
  it('two templates with the same id and size get distinct names', () => {
    const sheet = { width: 2440, height: 1220 };
    expect(dxfFileNames([{ template_id: 'T' }, { template_id: 'T', sheet_width: 2440, sheet_height: 1220 }, { template_id: 'U', sheet_width: 2800, sheet_height: 2070 }], sheet)).toEqual([
      'T_2440x1220.dxf',
      'T_2440x1220_2.dxf',
      'U_2800x2070.dxf',
    ]);
  });
});
