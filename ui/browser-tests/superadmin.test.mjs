// The superadmin check as a fresh station meets it without any test switch: korva running as root
// is an administrator (the first administrator is created and signs in), and korva running as an
// ordinary user with nobody to ask says what to do, with a button that plainly cannot be pressed.
// The panel is pictured in six languages, both themes, both window sizes.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { startBrowser, startKorva } from './korva.mjs';

const root = process.getuid?.() === 0;
const shots = join(process.env.KORVA_SCREENSHOTS ?? join(process.env.TMPDIR ?? '/tmp', 'korva-screenshots'), 'superadmin');
const NOBODY = 65534;
let browser;

before(async () => {
  mkdirSync(shots, { recursive: true });
  browser = await startBrowser({ viewport: { width: 1280, height: 840 } });
});

after(async () => {
  await browser?.stop();
});

async function openLogin(korva) {
  const page = await browser.context.newPage();
  await page.goto(korva.address);
  await page.locator('[data-screen="login"]').waitFor();
  await page.getByTestId('superadmin-panel').waitFor();
  return page;
}

// The panel in every language, theme and size; `translated`: the shown text reads otherwise than
// in English in every other language.
async function pictures(page, name, shown, { translated = false } = {}) {
  let english = null;
  for (const code of ['en', 'de', 'fr', 'tr', 'ru', 'ar']) {
    await page.evaluate((c) => localStorage.setItem('kavopt.locale_pref.v1', c), code);
    await page.reload();
    await page.getByTestId(shown).waitFor();
    const text = await page.getByTestId(shown).innerText();
    if (code === 'en') english = text;
    else if (translated) assert.notEqual(text, english, `${code}: ${text}`);
    for (const viewport of [{ width: 1280, height: 840 }, { width: 1040, height: 680 }]) {
      await page.setViewportSize(viewport);
      for (const theme of ['light', 'dark']) {
        await page.evaluate((t) => document.documentElement.setAttribute('data-theme', t), theme);
        await page.screenshot({ path: join(shots, `${name}-${code}-${theme}-${viewport.width}x${viewport.height}.png`) });
      }
    }
  }
  await page.evaluate(() => localStorage.removeItem('kavopt.locale_pref.v1'));
  await page.reload();
  await page.setViewportSize({ width: 1280, height: 840 });
}

test('korva running as root reaches its first administrator without a password prompt', { skip: !root && 'needs root' }, async () => {
  const korva = await startKorva();
  try {
    const page = await openLogin(korva);
    assert.equal(
      await page.getByTestId('superadmin-where').innerText(),
      "Korva runs as root, this computer's administrator account: no password is asked.",
    );
    const verify = page.getByTestId('superadmin-verify');
    await page.waitForFunction(() => !document.querySelector('[data-testid="superadmin-verify"]').disabled);
    assert.equal(await verify.innerText(), 'Continue as root');
    await pictures(page, 'root', 'superadmin-where');

    // The console's closing notice names the check that let the superadmin in, in every language.
    for (const code of ['en', 'de', 'fr', 'tr', 'ru', 'ar']) {
      await page.evaluate((c) => localStorage.setItem('kavopt.locale_pref.v1', c), code);
      await page.reload();
      await page.waitForFunction(() => document.querySelector('[data-testid="superadmin-verify"]')?.disabled === false);
      await page.getByTestId('superadmin-verify').click();
      await page.locator('[data-screen="systemPage"]').waitFor();
      const notice = page.getByRole('heading', { name: /polkit/ });
      assert.match(await notice.innerText(), /polkit.*root/);
      await notice.scrollIntoViewIfNeeded();
      for (const viewport of [{ width: 1280, height: 840 }, { width: 1040, height: 680 }]) {
        await page.setViewportSize(viewport);
        for (const theme of ['light', 'dark']) {
          await page.evaluate((t) => document.documentElement.setAttribute('data-theme', t), theme);
          await page.screenshot({ path: join(shots, `console-${code}-${theme}-${viewport.width}x${viewport.height}.png`) });
        }
      }
    }
    await page.evaluate(() => localStorage.removeItem('kavopt.locale_pref.v1'));
    await page.reload();
    await page.setViewportSize({ width: 1280, height: 840 });
    await page.waitForFunction(() => document.querySelector('[data-testid="superadmin-verify"]')?.disabled === false);
    await page.getByTestId('superadmin-verify').click();
    await page.locator('[data-screen="systemPage"]').waitFor();
    await page.getByTestId('admin-name').fill('Deniz');
    await page.getByTestId('admin-pin').fill('2468');
    await page.getByTestId('admin-pin-again').fill('2468');
    await page.getByTestId('create-admin').click();
    assert.match(await page.getByTestId('create-admin-message').innerText(), /Admin account "Deniz" created/);
    await page.getByTestId('exit-to-login').click();
    await page.locator('[data-user-id]', { hasText: 'Deniz' }).click();
    await page.getByTestId('pin-input').fill('2468');
    await page.getByTestId('pin-input').press('Enter');
    await page.locator('[data-screen="main"]').waitFor();
    await page.close();
  } finally {
    await korva.stop();
  }
});

test('an ordinary user with nobody to ask is told what to do, and the button looks disabled', { skip: !root && 'needs root to start korva as another user' }, async () => {
  // As nobody, in a session of its own: no terminal, no root.
  const korva = await startKorva({ asUser: NOBODY });
  try {
    const page = await openLogin(korva);
    await page.getByTestId('biometric-detail').waitFor();
    const alert = await page.locator('[data-testid="superadmin-panel"] [role="alert"]').first().innerText();
    assert.match(alert, /Start Korva from a terminal \(for example with make run\) to type your password there, start it as root/);
    const verify = page.getByTestId('superadmin-verify');
    assert.equal(await verify.isDisabled(), true);
    assert.equal(await page.getByTestId('superadmin-where').count(), 0);
    // Disabled, the button leaves the gold of a live one in both themes.
    for (const theme of ['light', 'dark']) {
      await page.evaluate((t) => document.documentElement.setAttribute('data-theme', t), theme);
      const looks = await verify.evaluate((button) => {
        const style = getComputedStyle(button);
        return { background: style.backgroundColor, cursor: style.cursor };
      });
      const gold = await page.evaluate(() => {
        const probe = document.createElement('span');
        probe.className = 'bg-gold';
        document.body.append(probe);
        const colour = getComputedStyle(probe).backgroundColor;
        probe.remove();
        return colour;
      });
      assert.notEqual(looks.background, gold, theme);
      assert.equal(looks.cursor, 'not-allowed', theme);
    }
    await pictures(page, 'nobody-to-ask', 'biometric-detail', { translated: true });
    await page.close();
  } finally {
    await korva.stop();
  }
});
