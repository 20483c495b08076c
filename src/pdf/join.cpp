#include "pdf/join.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

namespace ruro::pdf {
namespace {

// A PDF as our writer makes it (one cross-reference table, no object streams, no
// updates appended), taken apart: each numbered object's text, and its catalog.
struct PdfParts {
  std::string version;                    // "1.3" of "%PDF-1.3"
  std::vector<std::string_view> objects;  // by number; empty where a number is unused
  std::size_t root = 0, info = 0;         // the catalog's and the document information's numbers
};

// The whole number at `at` after any white space; at moves past it. Fails on anything
// else, and on a number too long to be an offset or a count (a damaged file).
std::optional<std::size_t> ReadNumber(std::string_view text, std::size_t& at) {
  constexpr std::size_t kMaxDigits = 15;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  const std::size_t start = at;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
  if (at == start || at - start > kMaxDigits) return std::nullopt;
  return std::stoul(std::string(text.substr(start, at - start)));
}

// The number after key ("/Root") in text, when there is one.
std::optional<std::size_t> NumberAfter(std::string_view text, std::string_view key) {
  std::size_t at = text.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  at += key.size();
  return ReadNumber(text, at);
}

std::optional<PdfParts> SplitPdf(std::string_view pdf) {
  if (!pdf.starts_with("%PDF-")) return std::nullopt;
  PdfParts parts;
  parts.version = std::string(pdf.substr(5, pdf.find_first_of("\r\n") - 5));
  std::size_t at = pdf.rfind("startxref");
  if (at == std::string_view::npos) return std::nullopt;
  at += 9;
  const auto xref = ReadNumber(pdf, at);
  if (!xref || *xref >= pdf.size() || pdf.substr(*xref, 4) != "xref") return std::nullopt;
  at = *xref + 4;
  const auto first = ReadNumber(pdf, at), count = ReadNumber(pdf, at);
  if (first != 0u || !count) return std::nullopt;
  while (at < pdf.size() && (pdf[at] == '\r' || pdf[at] == '\n')) ++at;
  // Entries of 20 bytes: a 10-digit offset, the generation, "n" (in use) or "f" (free).
  if (at + *count * 20 > pdf.size()) return std::nullopt;
  std::vector<std::pair<std::size_t, std::size_t>> used;  // offset, number
  for (std::size_t i = 0; i < *count; ++i) {
    const std::string_view entry = pdf.substr(at + i * 20, 20);
    std::size_t digits = 0;
    const auto offset = ReadNumber(entry, digits);
    if (!offset) return std::nullopt;
    if (entry[17] == 'n') used.emplace_back(*offset, i);
  }
  // An object runs up to the next one, the last up to the table; stream bytes are never searched.
  std::sort(used.begin(), used.end());
  parts.objects.resize(*count);
  for (std::size_t k = 0; k < used.size(); ++k) {
    const std::size_t end = k + 1 < used.size() ? used[k + 1].first : *xref;
    if (used[k].first >= end) return std::nullopt;
    parts.objects[used[k].second] = pdf.substr(used[k].first, end - used[k].first);
  }
  const std::string_view trailer = pdf.substr(at + *count * 20);
  const auto root = NumberAfter(trailer, "/Root"), info = NumberAfter(trailer, "/Info");
  if (!root || *root >= *count || parts.objects[*root].empty()) return std::nullopt;
  parts.root = *root;
  parts.info = info.value_or(0);
  return parts;
}

bool IsDelimiter(char c) {
  return std::isspace(static_cast<unsigned char>(c)) || std::strchr("[]<>/()", c) != nullptr;
}

// text with every reference "n 0 R" to n renumbered to numbers[n].
void AppendRenumbered(std::string& out, std::string_view text, const std::vector<std::size_t>& numbers) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (!std::isdigit(static_cast<unsigned char>(text[i])) || (i > 0 && !IsDelimiter(text[i - 1]))) {
      out += text[i++];
      continue;
    }
    std::size_t end = i;
    const auto n = ReadNumber(text, end);
    const bool ref = text.substr(end, 4) == " 0 R" && (end + 4 == text.size() || IsDelimiter(text[end + 4]));
    if (ref && *n < numbers.size() && numbers[*n] != 0) {
      out += fmt::format("{} 0 R", numbers[*n]);
      i = end + 4;
    } else {
      out.append(text.substr(i, end - i));
      i = end;
    }
  }
}

}  // namespace

Result<std::string> JoinPdfs(const std::vector<std::string>& pdfs) {
  if (pdfs.empty()) return Fail(Error("join report cards: no parts"));
  std::vector<PdfParts> parts;
  for (const auto& pdf : pdfs) {
    auto split = SplitPdf(pdf);
    if (!split) return Fail(Error("join report cards: a part is not a PDF of ours"));
    parts.push_back(std::move(*split));
  }
  // New numbers first, so that every reference can be written in one pass.
  std::vector<std::vector<std::size_t>> numbers;
  std::vector<std::size_t> trees;  // each part's page tree root, renumbered
  std::size_t last = 0, pages = 0;
  std::string version = parts.front().version;
  for (std::size_t p = 0; p < parts.size(); ++p) {
    const PdfParts& part = parts[p];
    std::vector<std::size_t>& renumbered = numbers.emplace_back(part.objects.size(), 0);
    for (std::size_t n = 1; n < part.objects.size(); ++n) {
      const bool dropped = n == part.root || (p > 0 && n == part.info);
      if (!part.objects[n].empty() && !dropped) renumbered[n] = ++last;
    }
    const auto tree = NumberAfter(part.objects[part.root], "/Pages");
    if (!tree || *tree >= part.objects.size() || renumbered[*tree] == 0) {
      return Fail(Error("join report cards: a part has no pages"));
    }
    trees.push_back(renumbered[*tree]);
    pages += NumberAfter(part.objects[*tree], "/Count").value_or(0);
    version = std::max(version, part.version);
  }
  const std::size_t catalog = last + 1, root = last + 2;

  std::string out = fmt::format("%PDF-{}\n%\xB7\xBE\xAD\xAA\n", version);
  std::size_t size = 0;
  for (const auto& pdf : pdfs) size += pdf.size();
  out.reserve(size + 1024);
  std::vector<std::size_t> offsets(root + 1, 0);
  for (std::size_t p = 0; p < parts.size(); ++p) {
    const PdfParts& part = parts[p];
    for (std::size_t n = 1; n < part.objects.size(); ++n) {
      const std::size_t number = numbers[p][n];
      if (number == 0) continue;
      offsets[number] = out.size();
      std::string_view text = part.objects[n];
      text.remove_prefix(std::min(text.find(" 0 obj"), text.size()));
      out += fmt::format("{}", number);
      // The dictionary is renumbered; stream bytes after it are copied as they are.
      std::size_t body = text.find("stream");
      if (body == std::string_view::npos) body = text.size();
      std::string dictionary;
      AppendRenumbered(dictionary, text.substr(0, body), numbers[p]);
      if (number == trees[p]) {
        const std::size_t open = dictionary.find("<<");
        if (open != std::string::npos) dictionary.insert(open + 2, fmt::format("\n/Parent {} 0 R", root));
      }
      out += dictionary;
      out.append(text.substr(body));
    }
  }
  offsets[catalog] = out.size();
  out += fmt::format("{} 0 obj\n<<\n/Type /Catalog\n/Pages {} 0 R\n>>\nendobj\n", catalog, root);
  offsets[root] = out.size();
  std::string kids;
  for (std::size_t tree : trees) kids += fmt::format("{} 0 R ", tree);
  out += fmt::format("{} 0 obj\n<<\n/Type /Pages\n/Kids [ {}]\n/Count {}\n>>\nendobj\n", root, kids, pages);

  const std::size_t xref = out.size();
  out += fmt::format("xref\n0 {}\n0000000000 65535 f\r\n", root + 1);
  for (std::size_t n = 1; n <= root; ++n) out += fmt::format("{:010} 00000 n\r\n", offsets[n]);
  const std::size_t info = parts.front().info;
  const std::string info_entry = info != 0 && numbers.front()[info] != 0
                                     ? fmt::format("/Info {} 0 R\n", numbers.front()[info])
                                     : std::string();
  out += fmt::format("trailer\n<<\n/Root {} 0 R\n{}/Size {}\n>>\nstartxref\n{}\n%%EOF\n", catalog, info_entry,
                     root + 1, xref);
  return out;
}

}  // namespace ruro::pdf
