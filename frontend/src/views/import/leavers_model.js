// Learners who left the school or completed it, without the DOM: how the roster's
// list and the learner's form say it. Node tests it directly.

/** "Left the school on 2026-03-02" or "Completed basic school on 2026-07-24". */
export const leaverText = (leaver) => `${leaver.Reason} on ${leaver.Date}`;

/** The leaver record of a learner, or null when they are at school. */
export const leaverOf = (leavers, studentId) => leavers.find((l) => l.Student.ID === studentId) ?? null;

/** A day typed in the form's date field: "" (nothing chosen) or YYYY-MM-DD; the service checks it is a real day. */
export function leftDayProblem(day) {
  if (!day.trim()) return 'Enter the day the learner left.';
  if (!/^\d{4}-\d{2}-\d{2}$/.test(day.trim())) return 'Enter the day the learner left as a date (YYYY-MM-DD).';
  return '';
}

/** The status once the leaving is recorded or undone. */
export const leftStatusText = (name, day) =>
  day ? `Recorded that ${name} left the school on ${day}. From the next term created, ${name} is in no roster.` : `${name} is at school again.`;
