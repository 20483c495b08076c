// The end-of-year rule that turns the promotion status recorded for a learner into
// what promotion does with them: move them on, keep them back, or leave them alone.
// Pure: no database, no files; safe from any thread.
#pragma once

#include <optional>
#include <string_view>

namespace ruro::promotion {

enum class Action { Promote, Repeat, Skip };

// "Promote", "Repeat" or "Skip": the action's text in previews and overrides.
std::string_view Name(Action action);

// The action named by text, compared exactly ("promote" is not one); nullopt otherwise.
std::optional<Action> Parse(std::string_view text);

// "Promoted" and "Conditional Promotion" promote, "Repeated" repeats; any other text,
// empty or another letter case included, skips: a learner without a decision is never
// guessed at.
Action Resolve(std::string_view status);

}  // namespace ruro::promotion
