// What a screen-reader or keyboard-only user meets: axe on every view, first run and
// set-up school alike; a school set up and a sheet imported with the keyboard alone;
// tab lists that behave as tab lists; and the question before unsaved edits are dropped.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFile } from 'node:fs/promises';
import path from 'node:path';

import { expectAccessible } from './axe.mjs';
import { journeysInOneBrowser, screenshot, waitForText } from './browser.mjs';
import { REPO } from './server.mjs';

const CLASS = (Name, Level) => ({ Name, Level, ClassTeacherName: '', ClassTeacherSignaturePath: '' });
const TERM = { AcademicYear: '2025-2026', Label: 'Term 1', VacationDate: '', ReopeningDate: '', Current: false };
const VIEWS = ['getstarted', 'import', 'reportcard', 'analysis', 'settings'];

const sheet = (rows) => ['StudentID,StudentName,ClassScore,ExamScore', ...rows.map((r) => r.join(','))].join('\n') + '\n';
const SHEET = sheet([
  ['ASM/2024/001', 'Abena Mensah', 30, 50],
  ['ASM/2024/002', 'Kwame Boateng', 25, 41],
  ['ASM/2024/003', 'Esi Owusu', 35, 58],
]);

// A school set up whole (logo, classes, current term) with learners' scores, through the service.
async function setUpSchool(server) {
  const logo = path.join(server.dataDir, 'logo.png');
  await copyFile(path.join(REPO, 'frontend/favicon.png'), logo);
  const settings = await server.call('GetSettings');
  settings.School.Name = 'Asempa Methodist Junior High School';
  settings.School.LogoPath = logo;
  settings.Classes = [CLASS('JHS 2B', 'JHS'), CLASS('Basic 4', 'Primary')];
  await server.call('SaveSettings', settings);
  await server.call('CreateTerm', TERM);
  await server.call('SetCurrentTerm', `${TERM.AcademicYear} ${TERM.Label}`);
  await server.call('CommitImport', SHEET, 'JHS 2B', 'English Language', 'Mr. Mensah', false);
}

// What has the keyboard focus, as a short description for messages.
const focused = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return 'body';
    const attrs = [...el.attributes].filter((a) => a.name !== 'class' && a.name !== 'style').map((a) => `${a.name}="${a.value}"`);
    return `<${el.tagName.toLowerCase()} ${attrs.join(' ')}> ${el.textContent.trim().slice(0, 40)}`;
  });

/** Presses Tab (Shift+Tab when back) until the focused element matches selector; fails after limit presses. */
async function tabTo(page, selector, { back = false, limit = 80 } = {}) {
  for (let i = 0; i < limit; i++) {
    if (await page.evaluate((sel) => document.activeElement?.matches(sel) ?? false, selector)) return;
    await page.keyboard.press(back ? 'Shift+Tab' : 'Tab');
  }
  assert.fail(`${selector} not reached by ${back ? 'Shift+Tab' : 'Tab'}; focus is on ${await focused(page)}`);
}

// The tab list's tabs as [key, selected, tab stop], and the sections that show.
const tabState = (page, list) =>
  page.locator(`${list} [role="tab"]`).evaluateAll((tabs) =>
    tabs.map((t) => [t.dataset.section, t.getAttribute('aria-selected'), t.tabIndex]),
  );

describe('accessibility', () => {
  const journey = journeysInOneBrowser();

  for (const [what, setup] of [
    ['a fresh data folder', async () => {}],
    ['a set-up school', setUpSchool],
  ]) {
    test(`axe finds nothing serious on the shell with each view, on ${what}`, async () => {
      await journey(setup, async (page) => {
        const views = await page.locator('.nav-item').evaluateAll((items) => items.map((b) => b.dataset.view));
        for (const view of VIEWS.filter((v) => views.includes(v))) {
          await page.click(`.nav-item[data-view="${view}"]`);
          await page.locator(`#tab-content .view[data-view="${view}"] > *`).first().waitFor();
          await expectAccessible(page, `${view} on ${what}`);
          // Every section of a view with sub-tabs, each in its turn; a tab inside a section once that section shows.
          const tabs = await page
            .locator('#tab-content .subtab')
            .evaluateAll((t) => t.map((e) => [e.id, e.parentElement.closest('.tab-section[data-section]')?.dataset.section]));
          for (const [id, within] of tabs) {
            if (within) await page.click(`#tab-content .subtab[data-section="${within}"]`);
            await page.click(`#${id}`);
            await expectAccessible(page, `${view}, tab ${id}, on ${what}`);
          }
        }
        // The question before unsaved edits are dropped is checked too.
        await page.click('.nav-item[data-view="settings"]');
        await page.locator('#school-Name').fill('Edited');
        await page.click('.nav-item[data-view="reportcard"]');
        await page.locator('dialog.confirm-dialog[open]').waitFor();
        await expectAccessible(page, `the unsaved-changes question on ${what}`);
        await page.keyboard.press('Escape');
      });
    });
  }

  test('the sidebar names itself and marks the open view; nav entries, tabs and buttons show one focus ring', async () => {
    await journey(setUpSchool, async (page) => {
      assert.equal(await page.locator('nav.nav').getAttribute('aria-label'), 'Main');
      const current = () =>
        page.locator('.nav-item[aria-current="page"]').evaluateAll((items) => items.map((b) => b.dataset.view));
      assert.deepEqual(await current(), ['import']);
      await page.click('.nav-item[data-view="settings"]');
      assert.deepEqual(await current(), ['settings']);

      // The ring: a 2px solid outline in the accent (lighter on the dark sidebar), drawn outside.
      const ring = async (selector) => {
        await tabTo(page, selector);
        return page.evaluate(() => {
          const s = getComputedStyle(document.activeElement);
          return [s.outlineStyle, s.outlineWidth, s.outlineColor, s.outlineOffset];
        });
      };
      const accent = ['solid', '2px', 'rgb(46, 92, 230)', '2px'];
      assert.deepEqual(await ring('.nav-item[data-view="reportcard"]'), ['solid', '2px', 'rgb(143, 176, 255)', '2px']);
      assert.deepEqual(await ring('.subtab[aria-selected="true"]'), accent);
      assert.deepEqual(await ring('#school-Name'), ['solid', '2px', 'rgb(46, 92, 230)', '1px']);
      assert.deepEqual(await ring('[data-action="save"]'), accent);
      await screenshot(page, 'focus-ring-save');
      // A click shows no ring on a button.
      await page.click('.subtab[data-section="terms"]');
      assert.equal(await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle), 'none');
    });
  });

  test('sub-tabs are a tab list: one tab stop, arrows, Home and End select, panels labelled by their tab', async () => {
    await journey(setUpSchool, async (page) => {
      await page.click('.nav-item[data-view="settings"]');
      const list = '#tab-content [role="tablist"]:has(.subtab[data-section="school"])';
      await page.locator(list).waitFor();
      assert.ok(await page.locator(list).getAttribute('aria-label'), 'the tab list is named');
      const keys = await page.locator(`${list} [role="tab"]`).evaluateAll((t) => t.map((e) => e.dataset.section));
      const expectSelected = async (key, why) => {
        assert.deepEqual(
          await tabState(page, list),
          keys.map((k) => [k, String(k === key), k === key ? 0 : -1]),
          why,
        );
        const shown = await page
          .locator('#tab-content .tab-section')
          .evaluateAll((s) => [...new Set(s.filter((e) => e.getClientRects().length > 0).map((e) => e.dataset.section))]);
        assert.deepEqual(shown.filter((k) => keys.includes(k)), [key], `${why}: only its sections show`);
        assert.equal(await page.evaluate(() => document.activeElement.dataset.section), key, `${why}: focus follows`);
      };

      // One tab stop: Tab reaches the selected tab and the next Tab leaves the row.
      await tabTo(page, `${list} [role="tab"]`);
      assert.equal(await page.evaluate(() => document.activeElement.dataset.section), 'school');
      await page.keyboard.press('ArrowRight');
      await expectSelected('branding', 'ArrowRight');
      await page.keyboard.press('ArrowLeft');
      await page.keyboard.press('ArrowLeft');
      await expectSelected(keys.at(-1), 'ArrowLeft wraps round');
      await page.keyboard.press('Home');
      await expectSelected('school', 'Home');
      await page.keyboard.press('End');
      await expectSelected(keys.at(-1), 'End');
      await page.keyboard.press('Tab');
      assert.notEqual(await page.evaluate(() => document.activeElement.getAttribute('role')), 'tab', 'Tab leaves the row');
      await page.keyboard.press('Shift+Tab');
      assert.equal(await page.evaluate(() => document.activeElement.dataset.section), keys.at(-1), 'Shift+Tab comes back to it');

      // Each tab controls its sections, and they are labelled by it.
      const wiring = await page.locator(`${list} [role="tab"]`).evaluateAll((tabs) =>
        tabs.map((tab) => {
          const panels = (tab.getAttribute('aria-controls') ?? '').split(' ').map((id) => document.getElementById(id));
          return {
            key: tab.dataset.section,
            panels: panels.map((p) => [p?.getAttribute('role'), p?.getAttribute('aria-labelledby') === tab.id, p?.dataset.section]),
          };
        }),
      );
      for (const { key, panels } of wiring) {
        assert.ok(panels.length > 0, key);
        for (const panel of panels) assert.deepEqual(panel, ['tabpanel', true, key], key);
      }

      // A choice survives the view's redraw (a term created redraws it).
      await page.keyboard.press('Home');
      await expectSelected('school', 'Home again');
    });
  });

  test('keyboard alone: a first run to a saved school, a class, a current term and an imported sheet', async () => {
    await journey(
      async () => {},
      async (page, server) => {
        // Get Started's "Set up →" for the school opens Settings at School.
        await tabTo(page, '.checklist-step[data-step="school"] button');
        await page.keyboard.press('Enter');
        await page.locator('#school-Name').waitFor();
        assert.equal(await page.locator('#topbar-title').textContent(), 'Settings');
        await tabTo(page, '#school-Name');
        await page.keyboard.press('Control+A');
        await page.keyboard.type('Asempa Methodist JHS');
        await tabTo(page, '[data-action="save"]');
        await page.keyboard.press('Enter');
        await waitForText(page, '.save-bar .status-message', 'Settings saved.');
        assert.equal((await server.call('GetSettings')).School.Name, 'Asempa Methodist JHS');
        assert.equal(await page.locator('#sidebar-school-name').textContent(), 'Asempa Methodist JHS');

        // Classes: the arrow keys reach its sub-tab; a class added, named and saved.
        await tabTo(page, '.subtab[aria-selected="true"]', { back: true });
        for (let i = 0; i < 4; i++) await page.keyboard.press('ArrowRight');
        assert.equal(await page.evaluate(() => document.activeElement.dataset.section), 'classes');
        await tabTo(page, '[data-action="add-class"]');
        await page.keyboard.press('Enter');
        await tabTo(page, 'input.class-name', { back: true });
        await page.keyboard.type('JHS 2B');
        await tabTo(page, '[data-action="save"]');
        await page.keyboard.press('Space');
        await waitForText(page, '.save-bar .status-message', 'Settings saved.');
        assert.deepEqual((await server.call('GetSettings')).Classes.map((c) => c.Name), ['JHS 2B']);

        // Terms: created, then made current.
        await tabTo(page, '.subtab[aria-selected="true"]', { back: true });
        await page.keyboard.press('ArrowRight');
        assert.equal(await page.evaluate(() => document.activeElement.dataset.section), 'terms');
        await tabTo(page, '#new-term-AcademicYear');
        await page.keyboard.type(TERM.AcademicYear);
        await tabTo(page, '#new-term-Label');
        await page.keyboard.type(TERM.Label);
        await tabTo(page, '[data-action="create-term"]');
        await page.keyboard.press('Enter');
        await page.locator('[data-make-current]').waitFor();
        await tabTo(page, '[data-make-current]', { back: true });
        await page.keyboard.press('Enter');
        await waitForText(page, '#sidebar-term-chip', '2025-2026 Term 1');
        await screenshot(page, 'keyboard-term-current');

        // Import & Roster through the navigation, a sheet through the file button.
        await tabTo(page, '.nav-item[data-view="import"]', { back: true });
        await page.keyboard.press('Enter');
        await page.locator('#scores-file').waitFor({ state: 'attached' });
        assert.equal(await page.locator('#topbar-title').textContent(), 'Import & Roster');
        await tabTo(page, '#scores-file');
        await screenshot(page, 'keyboard-file-button');
        const chooser = page.waitForEvent('filechooser');
        await page.keyboard.press('Space');
        await (await chooser).setFiles({ name: 'JHS 2B - English.csv', mimeType: 'text/csv', buffer: Buffer.from(SHEET) });
        await tabTo(page, '#import-preview');
        await page.keyboard.press('Enter');
        await waitForText(page, '#import-commit', 'Import 3 marks');
        await tabTo(page, '#import-commit');
        await page.keyboard.press('Enter');
        await waitForText(page, '.import-scores .status-message', 'Imported: 3 saved, 0 skipped.');
        const roster = await server.call('GetRoster', 'JHS 2B');
        assert.equal(roster.length, 3);
        await screenshot(page, 'keyboard-imported');
      },
    );
  });

  test('leaving Settings with unsaved edits asks first: Stay keeps them, Leave goes', async () => {
    await journey(setUpSchool, async (page, server) => {
      await page.click('.nav-item[data-view="settings"]');
      await page.locator('#school-Name').fill('Asempa Methodist JHS (edited)');
      const dialog = page.locator('dialog.confirm-dialog');

      await page.click('.nav-item[data-view="reportcard"]');
      await dialog.waitFor();
      assert.equal(await dialog.locator('h2').textContent(), 'Unsaved changes');
      assert.equal(
        await dialog.locator('p').textContent(),
        'You have changes that are not saved. Leave them and open another view?',
      );
      assert.deepEqual(await dialog.locator('button').allTextContents(), ['Stay', 'Leave without saving']);
      assert.equal(await page.evaluate(() => document.activeElement.dataset.answer), 'stay', 'the safe answer has the focus');
      await screenshot(page, 'unsaved-question');

      await dialog.locator('[data-answer="stay"]').click();
      await dialog.waitFor({ state: 'detached' });
      assert.equal(await page.locator('#topbar-title').textContent(), 'Settings');
      assert.deepEqual(
        await page.locator('.nav-item[aria-current="page"]').evaluateAll((b) => b.map((e) => e.dataset.view)),
        ['settings'],
      );
      assert.ok(await page.locator('.nav-item[data-view="settings"]').evaluate((el) => el.classList.contains('active')));
      assert.equal(await page.inputValue('#school-Name'), 'Asempa Methodist JHS (edited)');

      // Escape is staying too.
      await page.click('.nav-item[data-view="import"]');
      await dialog.waitFor();
      await page.keyboard.press('Escape');
      await dialog.waitFor({ state: 'detached' });
      assert.equal(await page.inputValue('#school-Name'), 'Asempa Methodist JHS (edited)');

      await page.click('.nav-item[data-view="reportcard"]');
      await dialog.locator('[data-answer="leave"]').click();
      await page.locator('#tab-content .view[data-view="reportcard"] h2').first().waitFor();
      assert.equal(await page.locator('#topbar-title').textContent(), 'Report Card');
      assert.equal((await server.call('GetSettings')).School.Name, 'Asempa Methodist Junior High School', 'nothing saved');

      // Back in Settings nothing is unsaved: another view opens without a question.
      await page.click('.nav-item[data-view="settings"]');
      await page.locator('#school-Name').waitFor();
      await page.click('.nav-item[data-view="import"]');
      await page.locator('#tab-content .view[data-view="import"] h2').first().waitFor();
      assert.equal(await dialog.count(), 0);
    });
  });

  test('a redraw keeps the focus on the same control, caret included', async () => {
    await journey(setUpSchool, async (page) => {
      // keepFocus over a redraw that rewrites the markup, as the views redraw.
      const result = await page.evaluate(async () => {
        const { keepFocus } = await import('./src/focus.js');
        const root = document.createElement('div');
        document.body.append(root);
        const draw = (value) => {
          root.innerHTML = `
            <button type="button">A</button><button type="button">B</button>
            <input type="text" data-student="2" data-field="remark" value="${value}">
            <input type="radio" name="pick" value="one"><input type="radio" name="pick" value="two">`;
        };
        const seen = [];
        draw('Good work');
        const field = root.querySelector('[data-field="remark"]');
        field.focus();
        field.setSelectionRange(4, 4);
        keepFocus(root, () => draw('Good work'));
        const now = document.activeElement;
        seen.push([now !== field, now.dataset.field, now.selectionStart]);
        root.querySelectorAll('button')[1].focus();
        keepFocus(root, () => draw(''));
        seen.push([document.activeElement.textContent]);
        root.querySelector('[value="two"]').focus();
        await keepFocus(root, async () => draw(''));
        seen.push([document.activeElement.value]);
        root.remove();
        return seen;
      });
      assert.deepEqual(result, [[true, 'remark', 4], ['B'], ['two']]);
    });
  });
});
