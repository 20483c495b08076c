// Synthetic school data for the stress runs: learners, score and attendance sheets as
// a teacher's spreadsheet exports them, and a school set up through the program's own
// operations. Everything comes from the arguments, so the same call makes the same data.

export const TERM = { AcademicYear: '2025/2026', Label: 'Term 2', VacationDate: '', ReopeningDate: '', Current: false };
export const TERM_KEY = `${TERM.AcademicYear} ${TERM.Label}`;

/** The JHS subjects of a new school's settings, in their order. */
export const JHS_SUBJECTS = [
  'English Language',
  'Mathematics',
  'Integrated Science',
  'Social Studies',
  'R.M.E.',
  'Career Technology',
  'Creative Arts & Design',
  'French',
  'Ghanaian Language',
  'Computing/ICT',
];

const FIRST = ['Ama', 'Kofi', 'Akosua', 'Kwame', 'Yaa', 'Kwabena', 'Adwoa', 'Yaw', 'Efua', 'Kojo', 'Abena', 'Kwesi'];
const LAST = ['Mensah', 'Owusu', 'Asante', 'Boateng', 'Osei', 'Agyeman', 'Darko', 'Appiah', 'Ofori', 'Nkrumah'];

/** The n-th learner of a group: { id, name }, e.g. { id: 'JHS1/0007', name: 'Kojo Ofori 7' }. */
export function learner(group, n) {
  return { id: `${group}/${String(n).padStart(4, '0')}`, name: `${FIRST[n % FIRST.length]} ${LAST[(n * 7) % LAST.length]} ${n}` };
}

/** count learners of a group, from the first-th. */
export function learners(group, count, first = 0) {
  return Array.from({ length: count }, (_, i) => learner(group, first + i));
}

/** A score in half marks from 0 to max, the same for the same seed. */
export function mark(seed, max) {
  return ((seed * 7919 + 13) % (2 * max + 1)) / 2;
}

function csv(header, rows) {
  // Names hold no comma or quote, so no cell needs quoting.
  return [header, ...rows.map((r) => r.join(','))].join('\r\n') + '\r\n';
}

/** A score sheet: rows of { id, name, classScore, examScore }. */
export function scoreSheet(rows) {
  return csv('StudentID,StudentName,ClassScore,ExamScore', rows.map((r) => [r.id, r.name, r.classScore, r.examScore]));
}

/** An attendance sheet: rows of { id, present, days }. */
export function attendanceSheet(rows) {
  return csv('StudentID,DaysPresent,TotalSchoolDays', rows.map((r) => [r.id, r.present, r.days]));
}

/** A class record as the settings hold it. */
export function classInfo(name, teacher = '') {
  return { Name: name, Level: 'JHS', ClassTeacherName: teacher, ClassTeacherSignaturePath: '' };
}

/**
 * A school as a head teacher sets one up: the given classes saved in the settings,
 * and the term created and made current. Resolves with the saved settings.
 */
export async function setUpSchool(call, classNames) {
  const settings = await call('GetSettings');
  settings.School.Name = 'Asempa Methodist Junior High School';
  settings.Classes = classNames.map((name, i) => classInfo(name, `Teacher ${i + 1}`));
  await call('SaveSettings', settings);
  await call('CreateTerm', TERM);
  await call('SetCurrentTerm', TERM_KEY);
  return call('GetSettings');
}

/** The JHS subjects of the settings. */
export function jhsSubjects(settings) {
  return settings.LevelSubjects.find((l) => l.Level === 'JHS').Subjects;
}
