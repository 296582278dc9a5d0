import { useEffect, useState } from 'react';
import { AppearanceSwitch } from '../theme/AppearanceSwitch';
import { LogoMark } from '../theme/LogoMark';
import { ipcClient, type EngineInfo } from './ipcClient';

// Stands in for the application root until it exists: the frame parts that are built so far.
export function FramePreview() {
  const [engine, setEngine] = useState<EngineInfo | null>(null);

  useEffect(() => {
    let live = true;
    void ipcClient.getEngineInfo().then((info) => {
      if (live) setEngine(info);
    });
    return () => {
      live = false;
    };
  }, []);

  return (
    <div className="flex min-h-screen flex-col bg-canvas text-ink">
      <header className="flex items-center gap-3 border-b border-subtle bg-surface px-4 py-2">
        <LogoMark size={24} />
        <span className="font-display text-sm font-semibold">Korva</span>
        <span className="flex-1" />
        <AppearanceSwitch compact />
      </header>
      <main className="flex flex-1 flex-col items-center justify-center gap-4 p-8">
        <LogoMark size={48} />
        <p className="font-mono text-xs text-ink-muted" data-testid="engine-version">
          {engine ? engine.engine_version : '…'}
        </p>
      </main>
    </div>
  );
}
