// The page in headless Chromium against the real program in browser mode: start-up,
// the sidebar, Get Started and its links into Settings, load failures and escaping.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFile, readFile } from 'node:fs/promises';
import path from 'node:path';

import { journeysInOneBrowser, screenshot } from './browser.mjs';
import { REPO, hostPath } from './server.mjs';

const CLASS = (Name, Level) => ({ Name, Level, ClassTeacherName: '', ClassTeacherSignaturePath: '' });
const TERM = { AcademicYear: '2025-2026', Label: 'Term 1', VacationDate: 'Jul 23, 2026', ReopeningDate: '', Current: false };

// Changes the stored settings through the service, as the Settings view would.
async function editSettings(server, change) {
  const settings = await server.call('GetSettings');
  change(settings);
  await server.call('SaveSettings', settings);
}

async function makeCurrentTerm(server, term = TERM) {
  await server.call('CreateTerm', term);
  await server.call('SetCurrentTerm', `${term.AcademicYear} ${term.Label}`);
}

async function completeSetup(server) {
  // A real picture: views read the logo, and a failed read is logged by the browser.
  const logo = path.join(server.dataDir, 'logo.png');
  await copyFile(path.join(REPO, 'frontend/favicon.png'), logo);
  await editSettings(server, (s) => {
    s.School.Name = 'Accra Model Basic School';
    s.School.LogoPath = logo;
    s.Classes = [CLASS('Basic 4', 'Primary')];
  });
  await makeCurrentTerm(server);
}

// The view's own sub-tabs, not a tab list inside one of its sections (Settings' level switch).
const SUBTAB = '#tab-content [role="tablist"]:not([data-tabs]) .subtab';

const navKeys = (page) => page.locator('.nav-item').evaluateAll((items) => items.map((b) => b.dataset.view));
const activeNav = (page) => page.locator('.nav-item.active').evaluateAll((items) => items.map((b) => b.dataset.view));

describe('the page in browser mode', () => {
  const journey = journeysInOneBrowser();

  test('first run: Get Started is offered and open at 20%, the sidebar shows the defaults', async () => {
    await journey(
      async () => {},
      async (page) => {
        assert.deepEqual(await navKeys(page), ['getstarted', 'import', 'reportcard', 'analysis', 'settings']);
        assert.deepEqual(await activeNav(page), ['getstarted']);
        assert.deepEqual(await page.locator('.nav-item').allTextContents(), [
          'Get Started',
          'Import & Roster',
          'Report Card',
          'Analysis',
          'Settings',
        ]);
        assert.equal(await page.locator('#topbar-title').textContent(), 'Get Started');
        assert.equal(await page.locator('#sidebar-term-chip').textContent(), 'No current term set');
        assert.equal(await page.locator('#sidebar-school-name').textContent(), 'Your School Name');
        assert.equal(await page.locator('.brand img').getAttribute('alt'), 'radaruv Ruro');
        assert.equal(await page.title(), 'radaruv Ruro');

        const panel = page.locator('#tab-content .panel');
        assert.equal(await panel.locator('h2').textContent(), 'Welcome to radaruv Ruro');
        assert.equal(await page.locator('.progress-label').textContent(), '20% complete');
        const fill = await page.locator('.progress-fill').evaluate((el) => ({
          share: el.getBoundingClientRect().width / el.parentElement.getBoundingClientRect().width,
          colour: getComputedStyle(el).backgroundColor,
        }));
        assert.ok(Math.abs(fill.share - 0.2) < 0.01, `fill is ${fill.share} of the bar`);
        assert.equal(fill.colour, 'rgb(46, 92, 230)');

        const steps = await page.locator('.checklist-step').evaluateAll((rows) =>
          rows.map((row) => ({
            key: row.dataset.step,
            caption: row.querySelector('.step-caption').textContent,
            struck: getComputedStyle(row.querySelector('.step-caption')).textDecorationLine,
            link: row.querySelector('button')?.textContent ?? null,
          })),
        );
        assert.deepEqual(steps, [
          { key: 'school', caption: 'Add your school information', struck: 'none', link: 'Set up →' },
          { key: 'branding', caption: 'Upload your school logo', struck: 'none', link: 'Set up →' },
          { key: 'classes', caption: 'Add at least one class', struck: 'none', link: 'Set up →' },
          { key: 'subjects', caption: 'Configure subjects for your classes', struck: 'line-through', link: null },
          { key: 'terms', caption: 'Create and set a current term', struck: 'none', link: 'Set up →' },
        ]);

        // The theme's settled look of the shell.
        const look = await page.evaluate(() => {
          const style = (sel) => getComputedStyle(document.querySelector(sel));
          return {
            sidebarWidth: document.querySelector('.sidebar').getBoundingClientRect().width,
            sidebarBg: style('.sidebar').backgroundColor,
            activeBg: style('.nav-item.active').backgroundColor,
            activeColour: style('.nav-item.active').color,
            idleColour: style('.nav-item:not(.active)').color,
            logoHeight: document.querySelector('.brand img').getBoundingClientRect().height,
            logoLoaded: document.querySelector('.brand img').naturalWidth > 0,
            titleWeight: style('#topbar-title').fontWeight,
            nunito: document.fonts.check('800 18px Nunito'),
          };
        });
        assert.deepEqual(look, {
          sidebarWidth: 224,
          sidebarBg: 'rgb(18, 41, 77)',
          activeBg: 'rgb(46, 92, 230)',
          activeColour: 'rgb(255, 255, 255)',
          idleColour: 'rgb(183, 195, 222)',
          logoHeight: 34,
          logoLoaded: true,
          titleWeight: '800',
          nunito: true,
        });
        await screenshot(page, 'first-run-get-started');
      },
    );
  });

  test('headings get the heavier weights of the embedded Nunito', async () => {
    await journey(
      async () => {},
      async (page) => {
        // A font file with the regular weight only leaves every heading regular: the
        // face covers 400 to 800, so the browser does not embolden it either.
        const widths = await page.evaluate(async () => {
          await document.fonts.load('800 18px Nunito');
          const context = document.createElement('canvas').getContext('2d');
          return [400, 800].map((weight) => {
            context.font = `${weight} 18px Nunito`;
            return context.measureText('Get Started').width;
          });
        });
        assert.ok(widths[1] > widths[0] + 1, `extra-bold is wider than regular: ${widths.join(' vs ')}`);
      },
    );
  });

  test('complete set-up: Import & Roster opens first and Get Started is not offered', async () => {
    await journey(completeSetup, async (page) => {
      assert.deepEqual(await navKeys(page), ['import', 'reportcard', 'analysis', 'settings']);
      assert.deepEqual(await activeNav(page), ['import']);
      assert.equal(await page.locator('#topbar-title').textContent(), 'Import & Roster');
      assert.equal(await page.locator(`${SUBTAB}.active`).textContent(), 'Import Scores');
      assert.equal(await page.locator('#tab-content .tab-section.active h2').first().textContent(), 'Import Subject Scores');
      assert.equal(await page.locator('#sidebar-term-chip').textContent(), '2025-2026 Term 1');
      assert.equal(await page.locator('#sidebar-school-name').textContent(), 'Accra Model Basic School');
      await screenshot(page, 'complete-setup-start');

      // Every other entry still switches views.
      for (const [key, title] of [
        ['reportcard', 'Report Card'],
        ['analysis', 'Analysis'],
        ['settings', 'Settings'],
        ['import', 'Import & Roster'],
      ]) {
        await page.click(`.nav-item[data-view="${key}"]`);
        assert.deepEqual(await activeNav(page), [key]);
        assert.equal(await page.locator('#topbar-title').textContent(), title);
        // Settings opens at its School section, Import & Roster at its score import, Analysis at its picker; the other views head their content with their title.
        const [heading, want] =
          key === 'settings'
            ? ['#tab-content .tab-section.active h2', 'School Information']
            : key === 'import'
              ? ['#tab-content .tab-section.active h2', 'Import Subject Scores']
              : key === 'analysis'
                ? ['#tab-content h2', 'Results Analysis']
                : ['#tab-content h2', title];
        assert.equal(await page.locator(heading).first().textContent(), want);
      }
    });
  });

  test('set-up finished during the run: Get Started stays and shows 100% in the positive colour', async () => {
    await journey(
      async () => {},
      async (page, server) => {
        await completeSetup(server);
        await page.click('.nav-item[data-view="getstarted"]');
        await page.locator('.progress-label', { hasText: '100% complete' }).waitFor();
        assert.deepEqual(await navKeys(page), ['getstarted', 'import', 'reportcard', 'analysis', 'settings']);
        assert.equal(await page.locator('.checklist-step.done').count(), 5);
        assert.equal(await page.locator('.checklist-step button').count(), 0, 'no "Set up →" left');
        const fill = await page.locator('.progress-fill').evaluate((el) => [
          getComputedStyle(el).backgroundColor,
          el.getBoundingClientRect().width === el.parentElement.getBoundingClientRect().width,
        ]);
        assert.deepEqual(fill, ['rgb(26, 132, 85)', true]);
        // The sidebar is drawn at start-up; only the Settings view rewrites it.
        assert.equal(await page.locator('#sidebar-term-chip').textContent(), 'No current term set');
        await screenshot(page, 'get-started-complete');
      },
    );
  });

  test('"Set up →" opens Settings at the section of its step', async () => {
    // Subjects is only open while some class's level has no subjects, and then
    // classes is done, so that step needs data of its own.
    const primaryWithoutSubjects = (server) =>
      editSettings(server, (s) => {
        s.Classes = [CLASS('Basic 1', 'Primary')];
        s.LevelSubjects.find((l) => l.Level === 'Primary').Subjects = [];
      });
    const cases = [
      { step: 'school', section: 'school', setup: async () => {} },
      { step: 'branding', section: 'branding', setup: async () => {} },
      { step: 'classes', section: 'classes', setup: async () => {} },
      { step: 'subjects', section: 'subjects', setup: primaryWithoutSubjects },
      { step: 'terms', section: 'terms', setup: async () => {} },
    ];
    for (const c of cases) {
      await journey(c.setup, async (page) => {
        await page.click(`.checklist-step[data-step="${c.step}"] button`);
        await page.locator(`${SUBTAB}.active`).waitFor();
        assert.deepEqual(await activeNav(page), ['settings'], c.step);
        assert.equal(await page.locator('#topbar-title').textContent(), 'Settings', c.step);
        assert.deepEqual(
          await page.locator(`${SUBTAB}.active`).evaluateAll((p) => p.map((el) => el.dataset.section)),
          [c.section],
          c.step,
        );
        const shown = await page.locator('.tab-section').evaluateAll((sections) =>
          sections
            .filter((s) => s.getClientRects().length > 0 && !s.parentElement.closest('.tab-section'))
            .map((s) => s.dataset.section),
        );
        assert.deepEqual(shown, [c.section], `${c.step}: only its section shows`);
        if (c.step === 'terms') await screenshot(page, 'settings-from-get-started-terms');
      });
    }
  });

  test('Settings sub-tabs switch in place and a fresh visit opens School', async () => {
    await journey(completeSetup, async (page) => {
      await page.click('.nav-item[data-view="settings"]');
      await page.locator(`${SUBTAB}.active`).waitFor();
      assert.deepEqual(await page.locator(SUBTAB).allTextContents(), [
        'School',
        'Branding',
        'Grading',
        'Subjects',
        'Classes',
        'Terms',
        'Promotion',
        'Backups',
      ]);
      assert.equal(await page.locator(`${SUBTAB}.active`).getAttribute('data-section'), 'school');
      const panel = await page.locator('#tab-content .panel').first().elementHandle();
      await page.click('.subtab[data-section="promotion"]');
      assert.equal(await page.locator(`${SUBTAB}.active`).getAttribute('data-section'), 'promotion');
      assert.ok(await page.locator('.tab-section[data-section="promotion"]').isVisible());
      assert.ok(!(await page.locator('.tab-section[data-section="school"]').isVisible()));
      assert.ok(await panel.evaluate((el) => el.isConnected), 'the switch does not redraw the view');
      const pillColours = await page.locator(`${SUBTAB}.active`).evaluate((el) => {
        const s = getComputedStyle(el);
        return [s.backgroundColor, s.color];
      });
      assert.deepEqual(pillColours, ['rgb(46, 92, 230)', 'rgb(255, 255, 255)']);
    });
  });

  test('the sidebar shows names as typed, markup included, and falls back when there is none', async () => {
    const markupName = '<b>Bold</b> & "Co" <img src=x onerror=alert(1)>';
    const markupTerm = { ...TERM, AcademicYear: '<i>2025</i>', Label: `'T1' & <script>alert(2)</script>` };
    const cases = [
      {
        name: markupName,
        term: markupTerm,
        chip: `${markupTerm.AcademicYear} ${markupTerm.Label}`,
        shown: markupName,
        schoolDone: true,
        shot: 'markup-school-name',
      },
      { name: '', term: null, chip: 'No current term set', shown: 'radaruv Ruro', schoolDone: false },
    ];
    for (const c of cases) {
      await journey(
        async (server) => {
          await editSettings(server, (s) => {
            s.School.Name = c.name;
          });
          if (c.term) await makeCurrentTerm(server, c.term);
        },
        async (page) => {
          assert.equal(await page.locator('#sidebar-school-name').textContent(), c.shown);
          assert.equal(await page.locator('#sidebar-term-chip').textContent(), c.chip);
          assert.equal(await page.locator('.sidebar-footer *').count(), 2, 'no element made from the texts');
          const schoolStep = page.locator('.checklist-step[data-step="school"]');
          assert.equal(await schoolStep.evaluate((el) => el.classList.contains('done')), c.schoolDone);
          if (c.shot) await screenshot(page, c.shot);
        },
      );
    }
  });

  test('start-up reads that fail leave the sidebar defaults and no Get Started, silently', async () => {
    for (const failing of ['GetSettings', 'CurrentTerm']) {
      await journey(
        // Without the failure this data would offer Get Started and name the school.
        (server) =>
          editSettings(server, (s) => {
            s.School.Name = 'Accra Model Basic School';
          }),
        async (page) => {
          assert.deepEqual(await navKeys(page), ['import', 'reportcard', 'analysis', 'settings'], failing);
          assert.deepEqual(await activeNav(page), ['import'], failing);
          assert.equal(await page.locator('#sidebar-term-chip').textContent(), 'No current term set', failing);
          assert.equal(await page.locator('#sidebar-school-name').textContent(), 'radaruv Ruro', failing);
          assert.equal(await page.locator('.load-error').count(), 0, failing);
        },
        {
          // Only the start-up's read fails; the first view's own read of the same goes through.
          beforeOpen: (page) =>
            page.route(
              `**/api/call/${failing}`,
              (route) =>
                route.fulfill({ status: 400, contentType: 'application/json', body: '{"error":"database is locked"}' }),
              { times: 1 },
            ),
          expectedProblems: [/status of 400/],
        },
      );
    }
  });

  test('a view that fails to load says so, and navigation still works', async () => {
    const message = 'load settings row: database is locked';
    await journey(
      async () => {},
      async (page) => {
        await page.route('**/api/call/GetSettings', (route) =>
          route.fulfill({ status: 400, contentType: 'application/json', body: JSON.stringify({ error: message }) }),
        );
        await page.click('.nav-item[data-view="getstarted"]');
        const failure = page.locator('#tab-content .load-error');
        await failure.waitFor();
        assert.equal(await failure.textContent(), `Could not load radaruv Ruro: ${message}`);
        const look = await failure.evaluate((el) => [getComputedStyle(el).color, getComputedStyle(el).padding]);
        assert.deepEqual(look, ['rgb(179, 38, 30)', '24px']);
        assert.equal(await page.locator('#tab-content > *').count(), 1, 'one paragraph, nothing else drawn');
        assert.deepEqual(await activeNav(page), ['getstarted']);
        await screenshot(page, 'load-failure');

        await page.unroute('**/api/call/GetSettings');
        await page.click('.nav-item[data-view="settings"]');
        assert.equal(await page.locator('#tab-content .tab-section.active h2').textContent(), 'School Information');
        assert.equal(await failure.count(), 0);

        await page.click('.nav-item[data-view="getstarted"]');
        assert.equal(await page.locator('.progress-label').textContent(), '20% complete');
      },
      // The refused call is logged by the browser, the failure by the page.
      { expectedProblems: [/status of 400/, new RegExp(`could not load the view getstarted.*${message}`)] },
    );
  });

  test('a view replaced while it loads never draws over its successor', async () => {
    for (const outcome of ['succeeds', 'fails']) {
      await journey(
        async () => {},
        async (page) => {
          let release;
          const held = new Promise((resolve) => {
            release = resolve;
          });
          // Only the first view's read is held (and failed); the Settings view's own read goes through.
          let calls = 0;
          await page.route('**/api/call/GetSettings', async (route) => {
            calls += 1;
            if (calls > 1) return route.continue();
            await held;
            if (outcome === 'succeeds') await route.continue();
            else await route.fulfill({ status: 400, contentType: 'application/json', body: '{"error":"too late"}' });
          });
          // Both reads answered: the held one is the later.
          let responses = 0;
          const answered = new Promise((resolve) => {
            page.on('response', (res) => {
              if (res.url().includes('/api/call/GetSettings') && ++responses === 2) resolve();
            });
          });
          await page.click('.nav-item[data-view="getstarted"]');
          await page.click('.nav-item[data-view="settings"]');
          release();
          await answered;
          // Let the earlier view finish whatever it does with the answer.
          await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 100)));
          assert.equal(await page.locator('#tab-content .tab-section.active h2').textContent(), 'School Information', outcome);
          assert.equal(await page.locator('#tab-content .checklist, #tab-content .load-error').count(), 0, outcome);
          assert.deepEqual(await activeNav(page), ['settings'], outcome);
        },
        { expectedProblems: [/status of 400/, /could not load the view getstarted.*too late/] },
      );
    }
  });

  test('a picture chosen in the page reaches the service through the upload', async () => {
    await journey(
      async () => {},
      async (page, server) => {
        // The chooser needs a user's click, so the pick starts from a button.
        await page.evaluate(() => {
          const button = document.createElement('button');
          button.id = 'pick';
          button.addEventListener('click', async () => {
            const bridge = await import('./src/bridge.js');
            window.picked = bridge.PickAndSaveImage('logo').then((p) => bridge.ReadImageAsDataURI(p).then((uri) => [p, uri]));
          });
          document.body.append(button);
        });
        const chooser = page.waitForEvent('filechooser');
        await page.click('#pick');
        const picture = await readFile(path.join(REPO, 'frontend/favicon.png'));
        await (await chooser).setFiles({ name: 'crest.png', mimeType: 'image/png', buffer: picture });
        const [stored, uri] = await page.evaluate(() => window.picked);
        assert.equal(hostPath(stored), path.join(server.dataDir, 'assets', 'logo.png'));
        assert.equal(uri, `data:image/png;base64,${picture.toString('base64')}`);
      },
    );
  });
});
