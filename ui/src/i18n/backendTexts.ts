// The back end's own texts that reach a person (LAN client errors, storage and lock-out
// refusals, the superadmin check's sudo refusal), by the form the back end writes them in, and
// the message key that says them in the active language. The back end keeps its texts as they
// are (peers and logs read them); a text none of these matches is shown as it came.

import type { Translate } from './translate';

interface BackendText {
  key: string;
  // The back end's text with a {name} where it puts a value.
  form: string;
}

export const BACKEND_TEXTS: readonly BackendText[] = [
  { key: 'storageModal.errLanAddressUnresolved', form: 'Sunucu adresi çözümlenemedi ({address}): {reason}' },
  { key: 'storageModal.errLanAddressNotFound', form: 'Sunucu adresi bulunamadı ({address}).' },
  { key: 'storageModal.errLanConnect', form: 'Atölye sunucusuna bağlanılamadı ({address}): {reason}' },
  { key: 'storageModal.errLanRequest', form: 'Sunucuya istek gönderilemedi: {reason}' },
  { key: 'storageModal.errLanSend', form: 'Sunucuya veri gönderilemedi: {reason}' },
  { key: 'storageModal.errLanAnswer', form: 'Sunucu yanıtı okunamadı: {reason}' },
  { key: 'storageModal.errLanAnswerCut', form: 'Sunucu yanıtı eksik kesildi ({got}/{total} bayt).' },
  { key: 'storageModal.errLanServer', form: 'Sunucu hatası (HTTP {status})' },
  { key: 'storageModal.errSharedUnreachable', form: 'The shared vault is not reachable.' },
  { key: 'storageModal.errSharedFallback', form: 'Shared vault not reachable yet; loaded local fallback.' },
  {
    key: 'storageModal.errVaultTooLarge',
    form: 'Cannot read encrypted vault ({path}): the file holds {size} bytes, more than the {limit} a station loads.',
  },
  {
    key: 'storageModal.backupOpened',
    form: 'Opened backup {n} of the workspace file (revision {revision}). The file that did not open is kept beside it as {path}.',
  },
  { key: 'storageModal.errVaultOpens', form: 'The workspace file opens as it is, or is not there: no backup was put in its place.' },
  { key: 'storageModal.errNoBackupOpens', form: 'No backup of the workspace file opens ({path}): the workspace file was left as it is.' },
  { key: 'storageModal.errBackupOnHost', form: "This station works on its LAN host's workspace: open a backup at the host station." },
  {
    key: 'vaultSave.errTooLarge',
    form: 'Not saved: with this save the workspace would be {size} MiB ({bytes} bytes), more than the {limit} MiB ({limitBytes} bytes) a station can open. Nothing was written, and the edits stay on this station. To make room, archive or delete finished jobs, or export old jobs to files and delete them here, then save again.',
  },
  {
    key: 'vaultSave.errSentTooLarge',
    form: 'Payload too large: this save is {bytes} bytes as sent, more than the {limit} a LAN host takes in one request. Nothing was sent, and the edits stay on this station. Save fewer changes at a time, or archive or delete finished jobs, then save again.',
  },
  { key: 'storageModal.errOfflineOnlyClients', form: 'Çevrimdışı (Standalone) mod yalnızca LAN İstemci istasyonları içindir.' },
  {
    key: 'storageModal.errOfflineNoCache',
    form: 'Bu istasyonda henüz yerel veritabanı önbelleği bulunmuyor. İlk kurulum için ana sunucuya en az bir kez canlı bağlanılmalıdır.',
  },
  { key: 'storageModal.errOfflineReason', form: 'Ana sunucuya ulaşılamıyor (Acil Durum Çevrimdışı Modu).' },
  { key: 'logsModal.summaryQueued', form: 'Ana sunucuya ulaşılamadı ({host}); işlem şifreli çevrimdışı kuyruğa alındı' },
  { key: 'logsModal.summaryMigratedAtStart', form: 'Çevrimdışı işlem kuyruğu başlangıçta ana sunucuya aktarıldı' },
  { key: 'logsModal.summaryAutoSynced', form: 'Çevrimdışı yapılan işlemler ana sunucuyla otomatik senkronize edildi' },
  { key: 'rbac.pinCountNotSaved', form: 'The wrong-PIN count could not be saved ({path}): {reason}' },
  { key: 'rbac.pinCountsFull', form: 'Too many users of this station are locked out; try again when one of the locks has ended.' },
  { key: 'rbac.pinUserUnknown', form: "This user has no PIN in the station's workspace." },
  { key: 'rbac.pinUserIdInvalid', form: 'The user id is empty or longer than 128 bytes.' },
  {
    key: 'rbac.superadminSudoRefused',
    form: 'sudo did not let this Linux user act as root: {reason}; start Korva as root or with sudo, or ask an administrator.',
  },
  { key: 'rbac.superadminSudoNotStarted', form: 'sudo could not be started ({reason}).' },
  { key: 'keptAside.errNotListed', form: 'Nothing set aside is kept at {path}.' },
  { key: 'keptAside.errChangedMeanwhile', form: 'The shared vault changed while the kept copy was applied; nothing was written. Try again.' },
  { key: 'keptAside.errNotClient', form: 'A set-aside commit is sent to the LAN host this station is a client of; this station is not one now.' },
  { key: 'keptAside.errNotShared', form: 'A kept copy of the shared vault is applied onto the shared vault; this station does not use it now.' },
  { key: 'keptAside.errOtherWorkspace', form: 'The kept copy {path} is of another workspace than the vault.' },
  // The superadmin check's polkit texts.
  { key: 'rbac.polkitMissing', form: "polkit is not installed on this station (pkcheck was not found)." },
  { key: 'rbac.polkitNotAllowed', form: "polkit does not allow this Linux user to open the superadmin console." },
  { key: 'rbac.polkitNoAgent', form: "No polkit authentication agent is running in this desktop session, so nobody can be asked for an administrator password." },
  { key: 'rbac.polkitDismissed', form: "The administrator authentication was dismissed." },
  { key: 'rbac.polkitFailed', form: "Administrator authentication failed ({code})." },
  { key: 'rbac.polkitNoService', form: "The polkit service is not running or cannot be reached on this station ({reason})." },
  { key: 'rbac.polkitNotAsked', form: "polkit could not be asked ({reason})." },
  { key: 'rbac.polkitNotAskedSaid', form: "polkit could not be asked: {reason}" },
  { key: 'rbac.polkitAgentFailed', form: "polkit's text agent could not ask on the terminal that started Korva: {reason}" },
  { key: 'vaultSave.stockOffcutTaken', form: "Offcut {name} was used by another station's job; re-plan this job with the current stock." },
  {
    key: 'vaultSave.stockPlateTaken',
    form: "Plate {name} was used by another station's job ({held} held, this save takes {asked}); re-plan this job with the current stock.",
  },
];

// The system's own words for why a connection failed (strerror, gai_strerror, in English
// whatever the language), as the LAN client puts them in a text's {reason}.
export const BACKEND_REASONS: Readonly<Record<string, string>> = {
  'Connection refused': 'storageModal.reasonRefused',
  'Connection timed out': 'storageModal.reasonTimedOut',
  'No route to host': 'storageModal.reasonNoRoute',
  'Network is unreachable': 'storageModal.reasonNetworkDown',
  'Connection reset by peer': 'storageModal.reasonReset',
  'Name or service not known': 'storageModal.reasonNameUnknown',
  'Temporary failure in name resolution': 'storageModal.reasonNameLookup',
};

const escaped = (text: string) => text.replace(/[.*+?^$()|[\]\\]/g, '\\$&');

// A form as a pattern: the last value takes the rest of the text, the others as little as fits.
function patternOf(form: string): RegExp {
  const parts = form.split(/\{([A-Za-z0-9_]+)\}/);
  let source = '';
  for (let i = 0; i < parts.length; i += 1) {
    if (i % 2 === 0) source += escaped(parts[i]);
    else source += `(?<${parts[i]}>[\\s\\S]${i === parts.length - 2 ? '*' : '*?'})`;
  }
  return new RegExp(`^${source}$`);
}

const PATTERNS = BACKEND_TEXTS.map((entry) => ({ key: entry.key, pattern: patternOf(entry.form) }));

// The person's words for a text of the back end.
export function backendText(t: Translate, text: string): string {
  for (const { key, pattern } of PATTERNS) {
    const found = pattern.exec(text);
    if (!found) continue;
    const values = { ...found.groups };
    const reason = values.reason === undefined ? undefined : BACKEND_REASONS[values.reason.trim()];
    if (reason) values.reason = t(reason);
    return t(key, values);
  }
  return text;
}
