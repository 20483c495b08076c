/*
 * Maps between actions and their texts, and from a recorded status to an action, by exact
 * comparison.
 */
#include "promotion/promotion.hpp"

namespace ruro::promotion {

std::string_view Name(Action action) {
  switch (action) {
    case Action::Promote:
      return "Promote";
    case Action::Repeat:
      return "Repeat";
    case Action::Skip:
      return "Skip";
  }
  // Reached only by a value outside the enumerators.
  return "Skip";
}

// Inverse of Name: a text changed in one must change in the other.
std::optional<Action> Parse(std::string_view text) {
  if (text == "Promote") return Action::Promote;
  if (text == "Repeat") return Action::Repeat;
  if (text == "Skip") return Action::Skip;
  return std::nullopt;
}

Action Resolve(std::string_view status) {
  if (status == "Promoted" || status == "Conditional Promotion") return Action::Promote;
  if (status == "Repeated") return Action::Repeat;
  return Action::Skip;
}

}  // namespace ruro::promotion
