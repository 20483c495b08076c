// SQL shared by more than one storage operation.
#pragma once

namespace ruro::store::detail {

// Creates a learner, or gives an existing one a new name and class and keeps the rest.
inline constexpr const char* kUpsertIdentity =
    "INSERT INTO students (id, name, class) VALUES (?, ?, ?) "
    "ON CONFLICT(id) DO UPDATE SET name = excluded.name, class = excluded.class";

}  // namespace ruro::store::detail
