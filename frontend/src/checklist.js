// The set-up checklist: what a new school still has to do before its first term's
// results. The shell uses it at start-up to decide whether to offer Get Started,
// and that view shows it. No DOM use, so node can test it.

import { normalizeSettings } from './settings_record.js';

/** The school name that DefaultSettings writes; it does not count as the school's own. */
export const DEFAULT_SCHOOL_NAME = 'Your School Name';

// A class saved with no level is stored as JHS, so the page counts it as one.
const levelOf = (cls) => cls?.Level || 'JHS';

// Like SubjectsForLevel: the first entry with exactly this level wins.
function subjectsOf(settings, level) {
  return settings.LevelSubjects.find((entry) => entry.Level === level)?.Subjects ?? [];
}

const STEPS = [
  {
    key: 'school',
    caption: 'Add your school information',
    section: 'school',
    isDone: (s) => {
      const name = s.School?.Name ?? '';
      return name !== '' && name !== DEFAULT_SCHOOL_NAME;
    },
  },
  {
    key: 'branding',
    caption: 'Upload your school logo',
    section: 'branding',
    isDone: (s) => Boolean(s.School?.LogoPath),
  },
  {
    key: 'classes',
    caption: 'Add at least one class',
    section: 'classes',
    isDone: (s) => s.Classes.length > 0,
  },
  {
    key: 'subjects',
    caption: 'Configure subjects for your classes',
    section: 'subjects',
    // Only levels that some class uses count; with no classes there is nothing to configure.
    isDone: (s) => [...new Set(s.Classes.map(levelOf))].every((level) => subjectsOf(s, level).length > 0),
  },
  {
    key: 'terms',
    caption: 'Create and set a current term',
    section: 'terms',
    isDone: (_s, term) => Boolean(term),
  },
];

/**
 * The checklist for these settings and the current term (null or undefined when none):
 * { steps: [{ key, caption, section, done }], doneCount, total, percent, complete }.
 */
export function onboardingChecklist(settings, currentTerm) {
  const s = normalizeSettings(settings);
  const steps = STEPS.map(({ key, caption, section, isDone }) => ({
    key,
    caption,
    section,
    done: isDone(s, currentTerm),
  }));
  const doneCount = steps.filter((step) => step.done).length;
  const total = steps.length;
  return {
    steps,
    doneCount,
    total,
    percent: Math.round((doneCount / total) * 100),
    complete: doneCount === total,
  };
}
