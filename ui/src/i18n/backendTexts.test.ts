import { describe, expect, it } from 'vitest';
import { BACKEND_REASONS, BACKEND_TEXTS, backendText } from './backendTexts';
import { ENGLISH_TABLE, messageTable } from './messageTables';
import { translate, type Translate } from './translate';
import { BUILT_IN_PACKS } from './builtInPacks';

const inLanguage = (code: string): Translate => {
  const pack = BUILT_IN_PACKS.find((p) => p.code === code)!;
  return (key, params) => translate(pack, key, params);
};
const names = (text: string) => [...text.matchAll(/\{([A-Za-z0-9_]+)\}/g)].map((m) => m[1]).sort();

describe('the back end texts a person reads', () => {
  // The LAN client's errors came through in Turkish whatever the language; the storage, lock-out
  // and sudo refusals in English.
  it.each([
    ['en', 'Atölye sunucusuna bağlanılamadı (127.0.0.1:47820): Connection refused', 'Could not connect to the workshop server (127.0.0.1:47820): no workshop server is listening there'],
    ['de', 'Atölye sunucusuna bağlanılamadı (127.0.0.1:47820): Connection refused', 'Keine Verbindung zum Werkstattserver (127.0.0.1:47820): dort lauscht kein Werkstattserver'],
    ['en', 'Sunucu yanıtı okunamadı: Connection timed out', "The server's answer could not be read: no answer came in time"],
    ['ru', 'Sunucu adresi çözümlenemedi (saw-pc:47820): Name or service not known', 'Не удалось разрешить адрес сервера (saw-pc:47820): компьютер с таким именем неизвестен'],
    // A reason the table does not know stays as the system gave it.
    ['fr', 'Sunucuya veri gönderilemedi: Broken pipe', "Les données n'ont pas pu être envoyées au serveur : Broken pipe"],
    ['en', 'Sunucu yanıtı eksik kesildi (10/2048 bayt).', "The server's answer broke off (10/2048 bytes)."],
    ['tr', 'Sunucu hatası (HTTP 500)', 'Sunucu hatası (HTTP 500)'],
    ['de', 'The shared vault is not reachable.', 'Die gemeinsame Datenbankdatei ist nicht erreichbar.'],
    ['tr', 'The shared vault is not reachable.', 'Paylaşılan kasa dosyasına ulaşılamıyor.'],
    ['de', 'The wrong-PIN count could not be saved (/d/pin-lockouts.json): Permission denied', 'Die Zahl der falschen PINs konnte nicht gespeichert werden (/d/pin-lockouts.json): Permission denied'],
    ['fr', 'sudo did not let this Linux user act as root: a password is required; start Korva as root or with sudo, or ask an administrator.', "sudo n'a pas laissé cet utilisateur Linux agir en root : a password is required ; lancez Korva en root ou avec sudo, ou demandez à un administrateur."],
    ['en', 'Cannot read encrypted vault (/s/v.kavdb): the file holds 3221225472 bytes, more than the 33554432 a station loads.', 'Cannot read encrypted vault (/s/v.kavdb): the file holds 3221225472 bytes, more than the 33554432 a station loads.'],
    ['de', 'Nothing set aside is kept at /s/w.kavdb.kept-3-1.', 'Unter /s/w.kavdb.kept-3-1 ist nichts zurückgestellt.'],
    ['de', "Offcut O-17 was used by another station's job; re-plan this job with the current stock.", 'Reststück O-17 wurde von einem Auftrag einer anderen Station verbraucht; planen Sie diesen Auftrag mit dem aktuellen Bestand neu. Von dieser Speicherung wurde nichts geschrieben; Ihre Änderungen bleiben an dieser Station.'],
    ['en', "Plate 2440×1220 was used by another station's job (1 held, this save takes 2); re-plan this job with the current stock.", "Plate 2440×1220 was used by another station's job (1 held, this save takes 2); re-plan this job with the current stock. Nothing of this save was written; your edits stay on this station."],
    // A save refused for the size of the vault it would write, by the holder or before it is sent.
    ['de', 'Not saved: with this save the workspace would be 32.1 MiB (33660000 bytes), more than the 32.0 MiB (33554432 bytes) a station can open. Nothing was written, and the edits stay on this station. To make room, archive or delete finished jobs, or export old jobs to files and delete them here, then save again.',
      'Nicht gespeichert: Mit dieser Speicherung wäre der Arbeitsbereich 32.1 MiB (33660000 Byte) groß, mehr als die 32.0 MiB (33554432 Byte), die eine Station öffnen kann. Nichts wurde geschrieben, und die Änderungen bleiben auf dieser Station. Um Platz zu schaffen, archivieren oder löschen Sie abgeschlossene Aufträge oder exportieren Sie alte Aufträge in Dateien und löschen sie hier; speichern Sie dann erneut.'],
    ['tr', 'Payload too large: this save is 33600000 bytes as sent, more than the 33554432 a LAN host takes in one request. Nothing was sent, and the edits stay on this station. Save fewer changes at a time, or archive or delete finished jobs, then save again.',
      'Veri çok büyük: bu kayıt gönderildiği haliyle 33600000 bayt; bu, bir LAN sunucusunun tek istekte aldığı 33554432 bayttan fazla. Hiçbir şey gönderilmedi ve düzenlemeler bu istasyonda kalıyor. Bir seferde daha az değişiklik kaydedin ya da biten işleri arşivleyin veya silin, sonra yeniden kaydedin.'],
    ['fr', 'Opened backup 2 of the workspace file (revision 141). The file that did not open is kept beside it as /d/workspace.kavdb.unopened-17.',
      'La sauvegarde 2 du fichier de l’espace de travail a été ouverte (révision 141). Le fichier qui ne s’ouvrait pas est conservé à côté sous /d/workspace.kavdb.unopened-17.'],
    ['de', 'Something the tables do not know', 'Something the tables do not know'],
    ['de', 'The polkit service is not running or cannot be reached on this station (Error getting authority: Could not connect; exit status 126).', 'Der polkit-Dienst läuft auf dieser Station nicht oder ist nicht erreichbar (Error getting authority: Could not connect; exit status 126).'],
    ['tr', 'polkit could not be asked (exit status 4).', "polkit'e sorulamadı (exit status 4)."],
    ['ru', 'polkit could not be asked: Error checking for authorization (exit status 1).', 'Не удалось обратиться к polkit: Error checking for authorization (exit status 1).'],
    ['fr', 'Administrator authentication failed (5).', "L'authentification administrateur a échoué (code de sortie 5)."],
  ])('%s: %s', (code, text, shown) => {
    expect(backendText(inLanguage(code), text)).toBe(shown);
  });

  it.each(Object.entries(BACKEND_REASONS))('the reason %s is in every table', (_reason, key) => {
    for (const code of ['en', 'tr', 'de', 'fr', 'ru', 'ar'] as const) expect(messageTable(code)[key], `${code}: ${key}`).toBeTruthy();
  });

  it.each(BACKEND_TEXTS.map((entry) => [entry.key, entry.form]))('%s names the values its form carries', (key, form) => {
    expect(Object.hasOwn(ENGLISH_TABLE, key)).toBe(true);
    expect(names(ENGLISH_TABLE[key])).toEqual(names(form));
    // Where the back end already writes the words of a table, the text reads the same.
    for (const code of ['en', 'tr'] as const) {
      const table = messageTable(code);
      if (table[key] === form) expect(backendText(inLanguage(code), form)).toBe(form);
    }
  });
});
