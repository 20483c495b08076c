// SQL shared by more than one storage operation.
#pragma once

namespace ruro::store::detail {

// Creates a learner, or gives an existing one a new name and class and keeps the rest.
inline constexpr const char* kUpsertIdentity =
    "INSERT INTO students (id, name, class) VALUES (?, ?, ?) "
    "ON CONFLICT(id) DO UPDATE SET name = excluded.name, class = excluded.class";

// A learner's attendance for a term: only its two columns, the row created when missing.
inline constexpr const char* kUpsertAttendance =
    "INSERT INTO student_term_meta (student_id, term_key, days_present, total_school_days) "
    "VALUES (?, ?, ?, ?) ON CONFLICT(student_id, term_key) DO UPDATE SET "
    "days_present = excluded.days_present, total_school_days = excluded.total_school_days";

}  // namespace ruro::store::detail
