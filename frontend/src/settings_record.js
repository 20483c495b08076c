// The page's view of the Settings record. The service may send an empty list as
// null; the school context (context.js) keeps settings only through
// normalizeSettings, so every view can walk the lists without checks. The
// sidebar's values come from here too. No DOM use, so node can test it.

const LIST_FIELDS = ['FixedBands', 'NaCCABands', 'StanineBands', 'LevelSubjects', 'Classes'];

/**
 * A copy of the settings whose band, level-subject and class lists are arrays,
 * and whose level entries have array Subjects and CoreSubjects. The working
 * fields Subjects and CoreSubjects at the top are left as they come: no view uses them.
 */
export function normalizeSettings(settings) {
  const out = { ...(settings ?? {}) };
  for (const field of LIST_FIELDS) out[field] = out[field] ?? [];
  out.LevelSubjects = out.LevelSubjects.map((entry) => ({
    ...entry,
    Subjects: entry?.Subjects ?? [],
    CoreSubjects: entry?.CoreSubjects ?? [],
  }));
  return out;
}

/** The sidebar chip's text when no term is current. */
export const NO_CURRENT_TERM = 'No current term set';
/** The sidebar's school name when the school has none. */
export const PRODUCT_NAME = 'radaruv Ruro';

/** The two sidebar values for these settings and this current term (either may be missing). */
export function sidebarValues(settings, term) {
  return {
    term: term?.Key || NO_CURRENT_TERM,
    schoolName: settings?.School?.Name || PRODUCT_NAME,
  };
}
