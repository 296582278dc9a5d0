import { useRef, useState, type FormEvent } from 'react';
import { DIALOG_BUTTON, DialogFrame } from '../kit/DialogFrame.tsx';
import { downloadBytesFile, downloadTextFile } from '../ipc/ipcClient';
import { useI18n } from './i18nContext';
import { compileLangPackTemplate, makeLangPackTemplate } from './langPackCodec';
import { errorMessage } from '../ipc/commandError';

type Message = { kind: 'ok' | 'err'; text: string } | null;


const CHOICE = 'rounded-md border px-3 py-2 text-start transition-colors';
const CHOSEN = 'border-gold bg-gold-tint text-ink';
const ACTIVE = 'border-status-success bg-status-success-bg text-ink';
const PLAIN = 'border-subtle bg-surface text-ink hover:border-strong';
const BADGE = 'rounded border border-subtle px-1.5 py-px font-mono text-2xs text-ink-muted';
const BUTTON = DIALOG_BUTTON;

// Packs come over HTTPS only; the page's policy would refuse anything else with a less clear error.
async function fetchPackBytes(address: string): Promise<Uint8Array> {
  if (!URL.canParse(address) || new URL(address).protocol !== 'https:') {
    throw new Error('Only https:// addresses can be installed from.');
  }
  const response = await fetch(address);
  if (response.status < 200 || response.status > 299) throw new Error(`HTTP ${response.status}`);
  return new Uint8Array(await response.arrayBuffer());
}

// A button that opens a hidden file picker; the picker is cleared after each choice so that the
// same file can be chosen again.
function FilePickButton(props: { label: string; accept: string; testId: string; disabled: boolean; onFile: (file: File) => void }) {
  const picker = useRef<HTMLInputElement>(null);
  return (
    <>
      <button type="button" disabled={props.disabled} onClick={() => picker.current?.click()} className={BUTTON}>
        {props.label}
      </button>
      <input
        ref={picker}
        type="file"
        accept={props.accept}
        hidden
        data-testid={props.testId}
        onChange={(event) => {
          const input = event.currentTarget;
          const file = input.files?.[0];
          input.value = '';
          if (file) props.onFile(file);
        }}
      />
    </>
  );
}

export function LanguagePacksDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const {
    preference,
    activePack,
    builtInPacks,
    externalPacks,
    allPacks,
    detectedSystemLocale,
    resolvedSystemCode,
    setPreference,
    installExternalPack,
    removeExternalPack,
    t,
  } = useI18n();
  const [address, setAddress] = useState('');
  const [busy, setBusy] = useState(false);
  const [builderOpen, setBuilderOpen] = useState(false);
  const [message, setMessage] = useState<Message>(null);
  if (!open) return null;

  const resolvedName = (allPacks.find((pack) => pack.code === resolvedSystemCode) ?? builtInPacks[0]).nativeName;

  const run = async (work: () => Promise<string>) => {
    setBusy(true);
    setMessage(null);
    try {
      setMessage({ kind: 'ok', text: await work() });
    } catch (error) {
      setMessage({ kind: 'err', text: errorMessage(error) });
    } finally {
      setBusy(false);
    }
  };

  const install = async (bytes: Uint8Array) => {
    const pack = await installExternalPack(bytes);
    return t('langModal.installedOk', { name: pack.nativeName, code: pack.code });
  };

  const onPackChosen = (file: File) => void run(async () => install(new Uint8Array(await file.arrayBuffer())));

  const onTemplateChosen = (file: File) => {
    void run(async () => {
      const compiled = compileLangPackTemplate(await file.text());
      downloadBytesFile(`${compiled.code}.kavlang`, compiled.bytes, 'application/octet-stream');
      return t('langModal.compiledOk', { code: compiled.code });
    });
  };

  const onInstallFromAddress = (event: FormEvent) => {
    event.preventDefault();
    const wanted = address.trim();
    if (!wanted) return;
    void run(async () => {
      const text = await install(await fetchPackBytes(wanted));
      setAddress('');
      return text;
    });
  };

  const lookOf = (code: string) => {
    if (preference === code) return CHOSEN;
    return activePack.code === code ? ACTIVE : PLAIN;
  };

  return (
    // Above the disclaimer gate (z-[70]) too: the gate's 🌐 opens it over itself.
    <DialogFrame title={t('langModal.title')} subtitle={t('langModal.subtitle')} closeLabel={t('common.close')} onClose={onClose} zClass="z-[80]">
        <div className="flex flex-col gap-5 overflow-y-auto px-5 py-4">
          <button
            type="button"
            aria-pressed={preference === 'auto'}
            onClick={() => setPreference('auto')}
            className={`${CHOICE} ${preference === 'auto' ? CHOSEN : PLAIN}`}
          >
            <span className="flex items-center gap-2 text-sm font-semibold">
              {t('langModal.autoTitle')}
              {preference === 'auto' && (
                <span className="rounded bg-gold px-1.5 py-px text-2xs font-bold text-gold-on">{t('langModal.activeBadge')}</span>
              )}
            </span>
            <span className="mt-1 block text-xs text-ink-muted">
              {t('langModal.autoDesc', { system: detectedSystemLocale, resolved: resolvedName })}
            </span>
          </button>

          <section>
            <h3 className="mb-2 text-xs font-bold uppercase tracking-wide text-ink-secondary">{t('langModal.builtinSection')}</h3>
            <div className="grid grid-cols-1 gap-2 sm:grid-cols-2">
              {builtInPacks.map((pack) => (
                <button
                  key={pack.code}
                  type="button"
                  lang={pack.bcp47}
                  aria-pressed={preference === pack.code}
                  onClick={() => setPreference(pack.code)}
                  className={`${CHOICE} ${lookOf(pack.code)}`}
                >
                  <span className="flex items-center gap-2">
                    <span dir={pack.dir} className="text-sm font-semibold">
                      {pack.nativeName}
                    </span>
                    {pack.dir === 'rtl' && <span className={BADGE}>{t('langModal.rtlBadge')}</span>}
                    <span className="flex-1" />
                    <span dir="ltr" className={BADGE}>
                      {pack.code}
                    </span>
                  </span>
                  <span className="mt-0.5 flex items-center gap-2 text-xs text-ink-muted">
                    <span dir="ltr" lang="en">
                      {pack.name}
                    </span>
                    {activePack.code === pack.code && (
                      <span className="font-semibold text-status-success">{t('langModal.activeBadge')}</span>
                    )}
                  </span>
                </button>
              ))}
            </div>
          </section>

          <section className="flex flex-col gap-2">
            <h3 className="text-xs font-bold uppercase tracking-wide text-ink-secondary">
              {t('langModal.externalSection', { count: externalPacks.length })}
            </h3>
            <div className="flex flex-wrap items-center gap-2">
              <FilePickButton
                label={t('langModal.installFromFile')}
                accept=".kavlang"
                testId="lang-pack-file"
                disabled={busy}
                onFile={onPackChosen}
              />
              <form onSubmit={onInstallFromAddress} className="flex min-w-[18rem] flex-1 items-center gap-2">
                <input
                  type="url"
                  dir="ltr"
                  value={address}
                  onChange={(event) => setAddress(event.target.value)}
                  placeholder={t('langModal.installFromUrlPlaceholder')}
                  className="h-8 min-w-0 flex-1 rounded border border-subtle bg-canvas px-2 font-mono text-xs text-ink placeholder:text-ink-muted focus:border-gold focus:outline-none"
                />
                <button type="submit" disabled={busy || address.trim() === ''} className={BUTTON}>
                  {t('langModal.installFromUrlBtn')}
                </button>
              </form>
            </div>
            {externalPacks.length === 0 ? (
              <p className="rounded-md border border-dashed border-subtle px-3 py-3 text-xs text-ink-muted">
                {t('langModal.externalEmpty')}
              </p>
            ) : (
              <ul className="flex flex-col gap-1.5">
                {externalPacks.map((pack) => (
                  <li key={pack.code} className="flex items-center gap-2">
                    <button
                      type="button"
                      lang={pack.bcp47}
                      aria-pressed={preference === pack.code}
                      onClick={() => setPreference(pack.code)}
                      className={`${CHOICE} flex min-w-0 flex-1 items-center gap-2 ${lookOf(pack.code)}`}
                    >
                      <span dir={pack.dir} className="truncate text-sm font-semibold">
                        {pack.nativeName}
                      </span>
                      <span dir="ltr" className={BADGE}>{`${pack.code}.kavlang`}</span>
                      <span dir="ltr" className="font-mono text-2xs text-ink-muted">{`v${pack.version}`}</span>
                      {activePack.code === pack.code && (
                        <span className="text-xs font-semibold text-status-success">{`• ${t('langModal.activeBadge')}`}</span>
                      )}
                    </button>
                    <button
                      type="button"
                      disabled={busy}
                      onClick={() =>
                        void run(async () => {
                          await removeExternalPack(pack.code);
                          return t('langModal.removedOk', { code: pack.code });
                        })
                      }
                      className={`${BUTTON} hover:border-status-danger hover:text-status-danger`}
                    >
                      {t('langModal.removePack')}
                    </button>
                  </li>
                ))}
              </ul>
            )}
          </section>

          <section className="rounded-md border border-subtle">
            <button
              type="button"
              aria-expanded={builderOpen}
              onClick={() => setBuilderOpen((value) => !value)}
              className="flex w-full items-center gap-2 px-3 py-2 text-start text-sm font-semibold"
            >
              <span className="inline-block w-3 text-xs text-ink-muted rtl:-scale-x-100">{builderOpen ? '▼' : '▶'}</span>
              {t('langModal.studioTitle')}
            </button>
            {builderOpen && (
              <div className="flex flex-col gap-2 border-t border-subtle px-3 py-3">
                <p className="text-xs text-ink-muted">{t('langModal.studioDesc')}</p>
                <div className="flex flex-wrap gap-2">
                  <button
                    type="button"
                    onClick={() =>
                      downloadTextFile(
                        'language-pack-template.json',
                        makeLangPackTemplate(builtInPacks[0]),
                        'application/json',
                      )
                    }
                    className={BUTTON}
                  >
                    {t('langModal.downloadTemplate')}
                  </button>
                  <FilePickButton
                    label={t('langModal.compileKavlang')}
                    accept=".json"
                    testId="lang-template-file"
                    disabled={busy}
                    onFile={onTemplateChosen}
                  />
                </div>
              </div>
            )}
          </section>

          {message && (
            <p
              role={message.kind === 'err' ? 'alert' : 'status'}
              className={`rounded-md border px-3 py-2 text-xs ${
                message.kind === 'ok'
                  ? 'border-status-success bg-status-success-bg text-status-success'
                  : 'border-status-danger bg-status-danger-bg text-status-danger'
              }`}
            >
              {message.text}
            </p>
          )}
        </div>
    </DialogFrame>
  );
}
