// Reading a finished PDF back with poppler's command-line tools: page count, text
// with word boxes, the embedded images and rendered pixels. Each helper writes
// the bytes to a file in a fresh temporary folder that lives as long as the test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/paths.hpp"
#include "support/test_platform.hpp"

namespace ruro::pdf::readback {

constexpr double kPtPerMm = 72.0 / 25.4;

// A fresh folder under the test's temporary area, removed afterwards.
class TempDir {
 public:
  TempDir() : path_(test_platform::MakeTempDir("pdftest-")) {
    if (path_.empty()) ADD_FAILURE() << "no temporary folder could be made";
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(platform::FromUtf8(path_), ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Standard output of a shell command (stderr discarded).
inline std::string Run(const std::string& command) {
  return test_platform::RunCommand(command + " 2>/dev/null").out;
}

struct Word {
  std::string text;
  int page;               // 1-based
  double x0, y0, x1, y1;  // millimetres from the page's top-left corner
};

struct ImageRow {
  int page;
  std::string type;  // "image" or "smask"
  int width, height;
  std::string color, enc;
  int object;
};

struct Rgb8 {
  int r, g, b;
};

// One PDF written to a temporary file and read back.
class ReadBack {
 public:
  explicit ReadBack(std::string_view pdf) : file_(dir_.File("doc.pdf")) { WriteBytes(file_, pdf); }

  const std::string& file() const { return file_; }

  int Pages() const {
    std::smatch m;
    const std::string info = Run("pdfinfo " + file_);
    return std::regex_search(info, m, std::regex(R"(Pages:\s+(\d+))")) ? std::stoi(m[1]) : -1;
  }

  // Text laid out as on the page (pages 0: all).
  std::string Text(int first = 0, int last = 0) const {
    std::string range = first > 0 ? " -f " + std::to_string(first) + " -l " + std::to_string(last) : "";
    return Run("pdftotext -layout -enc UTF-8" + range + " " + file_ + " -");
  }

  std::vector<Word> Words() const {
    const std::string html = Run("pdftotext -bbox -enc UTF-8 " + file_ + " -");
    std::vector<Word> words;
    int page = 0;
    static const std::regex kToken(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), kToken); it != std::sregex_iterator();
         ++it) {
      const std::smatch& m = *it;
      if (m[1].length() == 0) {
        ++page;
        continue;
      }
      words.push_back({Unescape(m[5]), page, std::stod(m[1]) / kPtPerMm, std::stod(m[2]) / kPtPerMm,
                       std::stod(m[3]) / kPtPerMm, std::stod(m[4]) / kPtPerMm});
    }
    return words;
  }

  // The first word with this text, or a failed test.
  Word Find(const std::string& text) const {
    for (const Word& w : Words()) {
      if (w.text == text) return w;
    }
    ADD_FAILURE() << "no word " << text << " in\n" << Text();
    return {};
  }

  std::vector<ImageRow> Images() const {
    std::istringstream lines(Run("pdfimages -list " + file_));
    std::vector<ImageRow> rows;
    std::string line;
    for (int n = 0; std::getline(lines, line); ++n) {
      if (n < 2) continue;  // header and rule
      std::istringstream f(line);
      ImageRow r;
      int num, comp, bpc;
      std::string interp;
      if (f >> r.page >> num >> r.type >> r.width >> r.height >> r.color >> comp >> bpc >> r.enc >> interp >>
          r.object) {
        rows.push_back(r);
      }
    }
    return rows;
  }

  // Page 1 rendered at 72 dpi; Pixel() reads it at a point given in millimetres.
  void Render() {
    const std::string base = dir_.File("page");
    Run("pdftoppm -r 72 -singlefile " + file_ + " " + base);
    const std::string ppm = ReadBytes(base + ".ppm");
    std::istringstream in(ppm);
    std::string magic;
    int max = 0;
    in >> magic >> width_ >> height_ >> max;
    in.get();
    pixels_ = ppm.substr(static_cast<std::size_t>(in.tellg()));
    ASSERT_EQ(magic, "P6");
    ASSERT_EQ(pixels_.size(), static_cast<std::size_t>(width_) * height_ * 3);
  }
  Rgb8 Pixel(double x_mm, double y_mm) const {
    const int px = static_cast<int>(x_mm * kPtPerMm), py = static_cast<int>(y_mm * kPtPerMm);
    if (px < 0 || py < 0 || px >= width_ || py >= height_) return {-1, -1, -1};
    const auto* p =
        reinterpret_cast<const unsigned char*>(&pixels_[(static_cast<std::size_t>(py) * width_ + px) * 3]);
    return {p[0], p[1], p[2]};
  }

 private:
  static std::string Unescape(std::string s) {
    static const std::pair<const char*, const char*> kEntities[] = {
        {"&quot;", "\""}, {"&apos;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
    for (const auto& [from, to] : kEntities) {
      for (std::size_t at; (at = s.find(from)) != std::string::npos;) s.replace(at, std::strlen(from), to);
    }
    return s;
  }

  TempDir dir_;
  std::string file_;
  int width_ = 0, height_ = 0;
  std::string pixels_;
};

}  // namespace ruro::pdf::readback
