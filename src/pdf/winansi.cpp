// UTF-8 to Windows-1252 for the standard fonts: the code page where it has the
// character, a close Latin letter where it does not, "?" as the last resort.
#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "pdf/document.hpp"

namespace ruro::pdf {
namespace {

// Output of at most two bytes; an empty text drops the character.
struct Mapping {
  char32_t from;
  const char* to;
};

constexpr bool SortedByCodePoint(const Mapping* begin, const Mapping* end) {
  for (const Mapping* m = begin; m + 1 < end; ++m) {
    if (m->from >= (m + 1)->from) return false;
  }
  return true;
}

// Characters outside Latin-1 that the code page holds at 0x80-0x9F. The curly
// quotes are left out on purpose: they print as straight quotes (below).
constexpr Mapping kCodePage[] = {
    {0x0152, "\x8C"}, {0x0153, "\x9C"}, {0x0160, "\x8A"}, {0x0161, "\x9A"}, {0x0178, "\x9F"},
    {0x017D, "\x8E"}, {0x017E, "\x9E"}, {0x0192, "\x83"}, {0x02C6, "\x88"}, {0x02DC, "\x98"},
    {0x2013, "\x96"}, {0x2014, "\x97"}, {0x2020, "\x86"}, {0x2021, "\x87"}, {0x2022, "\x95"},
    {0x2026, "\x85"}, {0x2030, "\x89"}, {0x2039, "\x8B"}, {0x203A, "\x9B"}, {0x20AC, "\x80"},
    {0x2122, "\x99"},
};
static_assert(SortedByCodePoint(std::begin(kCodePage), std::end(kCodePage)));

// Latin Extended-A (U+0100-U+017F), one base letter per code point. The few that
// the code page holds or that need two letters are found in the tables around it.
constexpr std::string_view kExtendedA =
    "AaAaAa"        // Ā ā Ă ă Ą ą
    "CcCcCcCc"      // Ć ć Ĉ ĉ Ċ ċ Č č
    "DdDd"          // Ď ď Đ đ
    "EeEeEeEeEe"    // Ē ē Ĕ ĕ Ė ė Ę ę Ě ě
    "GgGgGgGg"      // Ĝ ĝ Ğ ğ Ġ ġ Ģ ģ
    "HhHh"          // Ĥ ĥ Ħ ħ
    "IiIiIiIiIi"    // Ĩ ĩ Ī ī Ĭ ĭ Į į İ ı
    "Ii"            // Ĳ ĳ (two letters, below)
    "Jj"            // Ĵ ĵ
    "Kkk"           // Ķ ķ ĸ
    "LlLlLlLlLl"    // Ĺ ĺ Ļ ļ Ľ ľ Ŀ ŀ Ł ł
    "NnNnNn"        // Ń ń Ņ ņ Ň ň
    "n"             // ŉ
    "Nn"            // Ŋ ŋ
    "OoOoOo"        // Ō ō Ŏ ŏ Ő ő
    "Oo"            // Œ œ (code page)
    "RrRrRr"        // Ŕ ŕ Ŗ ŗ Ř ř
    "SsSsSsSs"      // Ś ś Ŝ ŝ Ş ş Š š
    "TtTtTt"        // Ţ ţ Ť ť Ŧ ŧ
    "UuUuUuUuUuUu"  // Ũ ũ Ū ū Ŭ ŭ Ů ů Ű ű Ų ų
    "Ww"            // Ŵ ŵ
    "YyY"           // Ŷ ŷ Ÿ
    "ZzZzZz"        // Ź ź Ż ż Ž ž
    "s";            // ſ
static_assert(kExtendedA.size() == 0x80);

// Latin Extended Additional (U+1E00-U+1EFF): Vietnamese, Yoruba and other dotted
// or doubly accented letters.
constexpr std::string_view kExtendedAdditional =
    "Aa"
    "BbBbBb"
    "Cc"
    "DdDdDdDdDd"
    "EeEeEeEeEe"
    "Ff"
    "Gg"
    "HhHhHhHhHh"
    "IiIi"
    "KkKkKk"
    "LlLlLlLl"
    "MmMmMm"
    "NnNnNnNn"
    "OoOoOoOo"
    "PpPp"
    "RrRrRrRr"
    "SsSsSsSsSs"
    "TtTtTtTt"
    "UuUuUuUuUu"
    "VvVv"
    "WwWwWwWwWw"
    "XxXx"
    "Yy"
    "ZzZzZz"
    "htwyasssSd"
    "AaAaAaAaAaAaAaAaAaAaAaAa"  // Ạ ạ … Ặ ặ
    "EeEeEeEeEeEeEeEe"          // Ẹ ẹ … Ệ ệ
    "IiIi"                      // Ỉ ỉ Ị ị
    "OoOoOoOoOoOoOoOoOoOoOoOo"  // Ọ ọ … Ợ ợ
    "UuUuUuUuUuUuUu"            // Ụ ụ … Ự ự
    "YyYyYyYy"                  // Ỳ ỳ … Ỹ ỹ
    "LlVvYy";                   // Ỻ ỻ Ỽ ỽ Ỿ ỿ
static_assert(kExtendedAdditional.size() == 0x100);

// Everything else that has a close spelling: Latin Extended-B and IPA letters used
// in Ghanaian and other West African languages (Ɛ, Ɔ, Ɖ, Ɣ, Ʋ, Ʒ, …), letters
// that need two characters, typographic quotes, dashes and spaces.
constexpr Mapping kTransliterations[] = {
    {0x0132, "IJ"},   {0x0133, "ij"},   {0x0180, "b"},    {0x0181, "B"},    {0x0182, "B"},  {0x0183, "b"},
    {0x0186, "O"},    {0x0187, "C"},    {0x0188, "c"},    {0x0189, "D"},    {0x018A, "D"},  {0x018B, "D"},
    {0x018C, "d"},    {0x018E, "E"},    {0x018F, "E"},    {0x0190, "E"},    {0x0191, "F"},  {0x0193, "G"},
    {0x0194, "G"},    {0x0196, "I"},    {0x0197, "I"},    {0x0198, "K"},    {0x0199, "k"},  {0x019A, "l"},
    {0x019D, "N"},    {0x019E, "n"},    {0x019F, "O"},    {0x01A0, "O"},    {0x01A1, "o"},  {0x01A4, "P"},
    {0x01A5, "p"},    {0x01AB, "t"},    {0x01AC, "T"},    {0x01AD, "t"},    {0x01AE, "T"},  {0x01AF, "U"},
    {0x01B0, "u"},    {0x01B1, "U"},    {0x01B2, "V"},    {0x01B3, "Y"},    {0x01B4, "y"},  {0x01B5, "Z"},
    {0x01B6, "z"},    {0x01B7, "Z"},    {0x01C4, "DZ"},   {0x01C5, "Dz"},   {0x01C6, "dz"}, {0x01C7, "LJ"},
    {0x01C8, "Lj"},   {0x01C9, "lj"},   {0x01CA, "NJ"},   {0x01CB, "Nj"},   {0x01CC, "nj"}, {0x01CD, "A"},
    {0x01CE, "a"},    {0x01CF, "I"},    {0x01D0, "i"},    {0x01D1, "O"},    {0x01D2, "o"},  {0x01D3, "U"},
    {0x01D4, "u"},    {0x01D5, "U"},    {0x01D6, "u"},    {0x01D7, "U"},    {0x01D8, "u"},  {0x01D9, "U"},
    {0x01DA, "u"},    {0x01DB, "U"},    {0x01DC, "u"},    {0x01DD, "e"},    {0x01DE, "A"},  {0x01DF, "a"},
    {0x01E0, "A"},    {0x01E1, "a"},    {0x01E4, "G"},    {0x01E5, "g"},    {0x01E6, "G"},  {0x01E7, "g"},
    {0x01E8, "K"},    {0x01E9, "k"},    {0x01EA, "O"},    {0x01EB, "o"},    {0x01EC, "O"},  {0x01ED, "o"},
    {0x01EE, "Z"},    {0x01EF, "z"},    {0x01F0, "j"},    {0x01F1, "DZ"},   {0x01F2, "Dz"}, {0x01F3, "dz"},
    {0x01F4, "G"},    {0x01F5, "g"},    {0x01F8, "N"},    {0x01F9, "n"},    {0x01FA, "A"},  {0x01FB, "a"},
    {0x01FC, "\xC6"}, {0x01FD, "\xE6"}, {0x01FE, "\xD8"}, {0x01FF, "\xF8"}, {0x0200, "A"},  {0x0201, "a"},
    {0x0202, "A"},    {0x0203, "a"},    {0x0204, "E"},    {0x0205, "e"},    {0x0206, "E"},  {0x0207, "e"},
    {0x0208, "I"},    {0x0209, "i"},    {0x020A, "I"},    {0x020B, "i"},    {0x020C, "O"},  {0x020D, "o"},
    {0x020E, "O"},    {0x020F, "o"},    {0x0210, "R"},    {0x0211, "r"},    {0x0212, "R"},  {0x0213, "r"},
    {0x0214, "U"},    {0x0215, "u"},    {0x0216, "U"},    {0x0217, "u"},    {0x0218, "S"},  {0x0219, "s"},
    {0x021A, "T"},    {0x021B, "t"},    {0x021E, "H"},    {0x021F, "h"},    {0x0226, "A"},  {0x0227, "a"},
    {0x0228, "E"},    {0x0229, "e"},    {0x022A, "O"},    {0x022B, "o"},    {0x022C, "O"},  {0x022D, "o"},
    {0x022E, "O"},    {0x022F, "o"},    {0x0230, "O"},    {0x0231, "o"},    {0x0232, "Y"},  {0x0233, "y"},
    {0x0253, "b"},    {0x0254, "o"},    {0x0256, "d"},    {0x0257, "d"},    {0x0259, "e"},  {0x025B, "e"},
    {0x0260, "g"},    {0x0263, "g"},    {0x0268, "i"},    {0x0269, "i"},    {0x0272, "n"},  {0x0275, "o"},
    {0x028A, "u"},    {0x028B, "v"},    {0x0292, "z"},    {0x02B9, "'"},    {0x02BA, "\""}, {0x02BB, "'"},
    {0x02BC, "'"},    {0x2002, " "},    {0x2003, " "},    {0x2004, " "},    {0x2005, " "},  {0x2006, " "},
    {0x2007, " "},    {0x2008, " "},    {0x2009, " "},    {0x200A, " "},    {0x200B, ""},   {0x200C, ""},
    {0x200D, ""},     {0x2010, "-"},    {0x2011, "-"},    {0x2012, "-"},    {0x2015, "-"},  {0x2018, "'"},
    {0x2019, "'"},    {0x201A, "'"},    {0x201B, "'"},    {0x201C, "\""},   {0x201D, "\""}, {0x201E, "\""},
    {0x201F, "\""},   {0x2024, "."},    {0x202F, " "},    {0x2032, "'"},    {0x2033, "\""}, {0x2043, "-"},
    {0x2044, "/"},    {0x2060, ""},     {0x2212, "-"},    {0x2215, "/"},    {0x2217, "*"},  {0xFEFF, ""},
};
static_assert(SortedByCodePoint(std::begin(kTransliterations), std::end(kTransliterations)));

// A combining accent after a plain letter (text typed in decomposed form) joins
// it into the code page's accented letter where one exists; otherwise it is dropped.
struct Composition {
  char32_t mark;
  char base;
  unsigned char composed;
};
constexpr Composition kCompositions[] = {
    {0x0300, 'A', 0xC0}, {0x0300, 'E', 0xC8}, {0x0300, 'I', 0xCC}, {0x0300, 'O', 0xD2}, {0x0300, 'U', 0xD9},
    {0x0300, 'a', 0xE0}, {0x0300, 'e', 0xE8}, {0x0300, 'i', 0xEC}, {0x0300, 'o', 0xF2}, {0x0300, 'u', 0xF9},
    {0x0301, 'A', 0xC1}, {0x0301, 'E', 0xC9}, {0x0301, 'I', 0xCD}, {0x0301, 'O', 0xD3}, {0x0301, 'U', 0xDA},
    {0x0301, 'Y', 0xDD}, {0x0301, 'a', 0xE1}, {0x0301, 'e', 0xE9}, {0x0301, 'i', 0xED}, {0x0301, 'o', 0xF3},
    {0x0301, 'u', 0xFA}, {0x0301, 'y', 0xFD}, {0x0302, 'A', 0xC2}, {0x0302, 'E', 0xCA}, {0x0302, 'I', 0xCE},
    {0x0302, 'O', 0xD4}, {0x0302, 'U', 0xDB}, {0x0302, 'a', 0xE2}, {0x0302, 'e', 0xEA}, {0x0302, 'i', 0xEE},
    {0x0302, 'o', 0xF4}, {0x0302, 'u', 0xFB}, {0x0303, 'A', 0xC3}, {0x0303, 'N', 0xD1}, {0x0303, 'O', 0xD5},
    {0x0303, 'a', 0xE3}, {0x0303, 'n', 0xF1}, {0x0303, 'o', 0xF5}, {0x0308, 'A', 0xC4}, {0x0308, 'E', 0xCB},
    {0x0308, 'I', 0xCF}, {0x0308, 'O', 0xD6}, {0x0308, 'U', 0xDC}, {0x0308, 'Y', 0x9F}, {0x0308, 'a', 0xE4},
    {0x0308, 'e', 0xEB}, {0x0308, 'i', 0xEF}, {0x0308, 'o', 0xF6}, {0x0308, 'u', 0xFC}, {0x0308, 'y', 0xFF},
    {0x030A, 'A', 0xC5}, {0x030A, 'a', 0xE5}, {0x030C, 'S', 0x8A}, {0x030C, 'Z', 0x8E}, {0x030C, 's', 0x9A},
    {0x030C, 'z', 0x9E}, {0x0327, 'C', 0xC7}, {0x0327, 'c', 0xE7},
};

const char* Find(const Mapping* begin, const Mapping* end, char32_t r) {
  const Mapping* m = std::lower_bound(begin, end, r, [](const Mapping& a, char32_t b) { return a.from < b; });
  return m != end && m->from == r ? m->to : nullptr;
}

void AppendRune(std::string& out, char32_t r) {
  if (r < 0x80 || (r >= 0xA0 && r <= 0xFF)) {  // ASCII and Latin-1 keep their own codes
    out.push_back(static_cast<char>(r));
  } else if (const char* to = Find(std::begin(kCodePage), std::end(kCodePage), r)) {
    out += to;
  } else if (const char* to = Find(std::begin(kTransliterations), std::end(kTransliterations), r)) {
    out += to;
  } else if (r >= 0x0100 && r < 0x0180) {
    out.push_back(kExtendedA[r - 0x0100]);
  } else if (r >= 0x1E00 && r < 0x1F00) {
    out.push_back(kExtendedAdditional[r - 0x1E00]);
  } else if (r >= 0x0300 && r < 0x0370) {
    if (out.empty()) return;
    for (const Composition& c : kCompositions) {
      if (c.mark == r && c.base == out.back()) {
        out.back() = static_cast<char>(c.composed);
        return;
      }
    }
  } else {
    out.push_back('?');
  }
}

}  // namespace

bool InWinAnsi(char32_t rune) {
  return rune < 0x80 || (rune >= 0xA0 && rune <= 0xFF) ||
         Find(std::begin(kCodePage), std::end(kCodePage), rune) != nullptr;
}

std::string ToWinAnsi(std::string_view utf8_text) {
  if (std::all_of(utf8_text.begin(), utf8_text.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return std::string(utf8_text);
  }
  std::string out;
  out.reserve(utf8_text.size());
  for (std::size_t pos = 0; pos < utf8_text.size();) {
    const utf8::Rune rune = utf8::Decode(utf8_text, pos);
    pos += rune.size;
    AppendRune(out, rune.value);  // an invalid byte decodes as U+FFFD and prints as "?"
  }
  return out;
}

}  // namespace ruro::pdf
