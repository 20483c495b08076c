// Settings as the service sends them on a first run: the built-in defaults, with
// the null lists the defaults carry (the working fields and two core lists).
// Bands are left out: nothing tested here reads them.
export function firstRunSettings() {
  return {
    School: {
      Name: 'Your School Name',
      Motto: '',
      Address: '',
      Phone: '',
      GESLine: '',
      LogoPath: '',
      HeadteacherName: '',
      HeadteacherSignaturePath: '',
      StampPath: '',
    },
    ClassScoreMax: 40,
    ExamScoreMax: 60,
    ActiveSystem: 'Custom Score Bands',
    FixedBands: [],
    NaCCABands: [],
    StanineBands: [],
    LevelSubjects: [
      { Level: 'Kindergarten', Subjects: ['Language & Literacy', 'Numeracy'], CoreSubjects: null },
      { Level: 'Primary', Subjects: ['English Language', 'Mathematics'], CoreSubjects: null },
      { Level: 'JHS', Subjects: ['English Language', 'Mathematics'], CoreSubjects: ['English Language'] },
    ],
    Subjects: null,
    CoreSubjects: null,
    Classes: [],
    PromotionMinAverage: 40,
  };
}

export const cls = (Name, Level) => ({ Name, Level, ClassTeacherName: '', ClassTeacherSignaturePath: '' });

export const term = {
  Key: '2025-2026 Term 1',
  AcademicYear: '2025-2026',
  Label: 'Term 1',
  VacationDate: '',
  ReopeningDate: '',
  Current: true,
};
