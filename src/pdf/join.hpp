// Joining PDFs that this program's writer made into one, pages in order: libharu
// cannot merge documents, and a class's cards are drawn in parts on every core.
// Pure; safe from any thread.
#pragma once

#include <string>
#include <vector>

#include "error/error.hpp"

namespace ruro::pdf {

// One PDF holding the pages of pdfs in order. Each part's objects are renumbered after
// the previous part's, its page tree hangs under a new root, and its catalog (and,
// after the first part, its document information) is left out. Fails on no parts, or
// on a part that is not a PDF of our writer's shape (one cross-reference table, no
// object streams) or has no pages.
Result<std::string> JoinPdfs(const std::vector<std::string>& pdfs);

}  // namespace ruro::pdf
