// Document exports of a class of 60 learners with 10 subjects, end to end through
// App (results, drawing, writing the file): the whole class as one PDF with the
// school's pictures (budget 60 ms, 1 MB), the same with a distinct 1200×1600 JPEG
// photo per learner, each chosen through PickAndSaveStudentPhoto and so kept with its
// card-sized copy, new to the picture cache each time (40 ms, 2 MB), the class as a ZIP
// (1.5 × the class PDF), one card (10 ms), the results analysis of a class with a
// previous term and attendance (30 ms), and every class of the reference school as
// class PDFs in one ZIP (1 s). Run from a release build.
#include <benchmark/benchmark.h>
#include <fmt/core.h>
#include <jpeglib.h>
#include <png.h>
#include <sys/stat.h>
#include <utime.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/images.hpp"
#include "pdf/picture.hpp"
#include "pdf/reportcard.hpp"
#include "reference_school.hpp"

namespace {

using namespace ruro;
namespace fs = std::filesystem;

constexpr int kLearners = 60;

// Answers every save with one fixed path, as a user who always picks the same file.
class FixedDialogs : public app::Dialogs {
 public:
  std::string open_answer;
  std::string save_answer;
  Result<std::string> OpenFile(const app::OpenFileRequest&) override { return open_answer; }
  Result<std::string> SaveFile(const app::SaveFileRequest&) override { return save_answer; }
};

// An RGBA PNG with a transparent background and an opaque ring, like a stamp or signature.
void WriteRingPng(const std::string& path, int w, int h, int r, int g, int b) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double d = std::hypot(x - w / 2.0, (y - h / 2.0) * w / h) / (w / 2.0);
      if (d > 0.7 && d < 0.9) {
        std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
        p[0] = static_cast<std::uint8_t>(r), p[1] = static_cast<std::uint8_t>(g),
        p[2] = static_cast<std::uint8_t>(b);
        p[3] = 255;
      }
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_RGBA;
  png_image_write_to_file(&image, path.c_str(), 0, px.data(), 0, nullptr);
}

// A 1200×1600 portrait-like photo: smooth shading, a face-sized disc and mild
// sensor noise, at the quality phones use, so each file is a realistic 150-300 kB.
void WritePhoto(const std::string& path, unsigned seed) {
  constexpr int w = 1200, h = 1600;
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0, 4);
  std::vector<std::uint8_t> row(w * 3);
  std::FILE* out = std::fopen(path.c_str(), "wb");
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, out);
  c.image_width = w, c.image_height = h, c.input_components = 3, c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 85, TRUE);
  jpeg_start_compress(&c, TRUE);
  const double hue = seed % 7;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool face = std::hypot(x - 600.0, y - 650.0) < 330;
      const double base = face ? 150 + 30 * std::sin(x / 90.0) : 60 + 120.0 * y / h + 10 * hue;
      for (int k = 0; k < 3; ++k) {
        const double v = base * (face ? (k == 0   ? 0.85
                                         : k == 1 ? 0.6
                                                  : 0.45)
                                      : (0.6 + 0.1 * k)) +
                         noise(random);
        row[x * 3 + k] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
      }
    }
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(out);
}

std::string ScoreSheet(const std::string& prefix, int subject) {
  std::string csv = "StudentID,StudentName,ClassScore,ExamScore\n";
  for (int n = 0; n < kLearners; ++n) {
    csv += fmt::format("{}{:02d},Learner {} {:02d},{},{}\n", prefix, n, prefix, n,
                       10 + (n * 7 + subject * 3) % 30, (n * 13 + subject * 11) % 60 + 0.5 * (n % 2));
  }
  return csv;
}

struct ExportSchool {
  fs::path dir;
  FixedDialogs dialogs;
  std::unique_ptr<app::App> app;
  std::vector<std::string> photos;
};

// Two classes of 60: "JHS 1A" with the school's pictures only, "JHS 1B" with a photo per learner.
ExportSchool& School() {
  static ExportSchool* school = [] {
    auto* s = new ExportSchool;
    s->dir = fs::temp_directory_path() / fmt::format("radaruv-ruro-export-bench-{}", ::getpid());
    fs::remove_all(s->dir);
    fs::create_directories(s->dir / "pictures");
    const fs::path pics = s->dir / "pictures";
    WriteRingPng(pics / "logo.png", 512, 512, 20, 90, 40);
    WriteRingPng(pics / "sig1.png", 600, 300, 10, 20, 120);
    WriteRingPng(pics / "sig2.png", 600, 300, 10, 20, 120);
    WriteRingPng(pics / "stamp.png", 500, 500, 180, 30, 30);

    s->app = std::make_unique<app::App>(s->dialogs);
    if (auto started = s->app->Startup((s->dir / "data").string()); !started) {
      fmt::print(stderr, "{}\n", started.error().message());
      std::exit(1);
    }
    app::App& a = *s->app;
    models::Settings settings = *a.GetSettings();
    settings.School = {"Asamankese Methodist JHS", "Knowledge, Discipline and Service",
                       "P.O. Box 45, Asamankese",  "024 555 1234",
                       "Ghana Education Service",  pics / "logo.png",
                       "Mrs. Comfort Asante",      pics / "sig2.png",
                       pics / "stamp.png"};
    settings.Classes = {{"JHS 1A", "JHS", "Mr. Kwame Ofori", pics / "sig1.png"},
                        {"JHS 1B", "JHS", "Mrs. Ama Owusu", pics / "sig1.png"}};
    (void)a.SaveSettings(settings);
    (void)a.CreateTerm({"", "2025/2026", "Term 1", "", "", false});
    (void)a.SetCurrentTerm("2025/2026 Term 1");
    const auto subjects = *settings.SubjectsForLevel("JHS").Subjects;
    for (const char* cls : {"JHS 1A", "JHS 1B"}) {
      const std::string prefix = cls == std::string("JHS 1A") ? "A" : "B";
      for (std::size_t i = 0; i < subjects.size(); ++i) {
        if (auto r = a.CommitImport(ScoreSheet(prefix, static_cast<int>(i)), cls, subjects[i], "bench", true);
            !r) {
          fmt::print(stderr, "{}\n", r.error().message());
          std::exit(1);
        }
      }
    }
    for (int n = 0; n < kLearners; ++n) {
      const std::string photo = pics / fmt::format("photo_{:02d}.jpg", n);
      WritePhoto(photo, static_cast<unsigned>(n));
      s->dialogs.open_answer = photo;
      (void)a.PickAndSaveStudentPhoto(fmt::format("B{:02d}", n));
      s->photos.push_back(
          (s->dir / "data" / "assets" / fmt::format("student-B{:02d}-photo.jpg", n)).string());
    }
    return s;
  }();
  return *school;
}

// "JHS 2A" of 60 over two terms with attendance this term: what the analysis compares.
ExportSchool& AnalysisSchool() {
  static ExportSchool* school = [] {
    auto* s = new ExportSchool;
    s->dir = fs::temp_directory_path() / fmt::format("radaruv-ruro-analysis-bench-{}", ::getpid());
    fs::remove_all(s->dir);
    fs::create_directories(s->dir);
    s->app = std::make_unique<app::App>(s->dialogs);
    if (auto started = s->app->Startup((s->dir / "data").string()); !started) {
      fmt::print(stderr, "{}\n", started.error().message());
      std::exit(1);
    }
    app::App& a = *s->app;
    models::Settings settings = *a.GetSettings();
    settings.School.Name = "Asamankese Methodist JHS";
    settings.Classes = {{"JHS 2A", "JHS", "Mr. Kwame Ofori", ""}};
    (void)a.SaveSettings(settings);
    const auto subjects = *settings.SubjectsForLevel("JHS").Subjects;
    for (int term = 1; term <= 2; ++term) {
      (void)a.CreateTerm({"", "2025/2026", fmt::format("Term {}", term), "", "", false});
      (void)a.SetCurrentTerm(fmt::format("2025/2026 Term {}", term));
      for (std::size_t i = 0; i < subjects.size(); ++i) {
        // Shifted sheets in the second term, so that learners rise and fall.
        const int sheet = static_cast<int>(i) + (term == 2 ? 4 : 0);
        if (auto r = a.CommitImport(ScoreSheet("A", sheet), "JHS 2A", subjects[i], "bench", true); !r) {
          fmt::print(stderr, "{}\n", r.error().message());
          std::exit(1);
        }
      }
    }
    for (int n = 0; n < kLearners; ++n) {
      const std::string id = fmt::format("A{:02d}", n);
      (void)a.UpdateStudentDetails(
          {id, fmt::format("Learner A {:02d}", n), "JHS 2A", n % 2 ? "M" : "F", 13, "", ""});
    }
    std::string attendance = "StudentID,DaysPresent,TotalSchoolDays\n";
    for (int n = 0; n < kLearners; ++n) attendance += fmt::format("A{:02d},{},62\n", n, 62 - (n * 7) % 35);
    if (auto r = a.CommitAttendanceImport(attendance); !r) {
      fmt::print(stderr, "{}\n", r.error().message());
      std::exit(1);
    }
    return s;
  }();
  return *school;
}

// Runs one export per iteration and reports the written file's size.
template <class Export>
void RunExport(benchmark::State& state, ExportSchool& s, const char* file_name, Export&& export_once,
               bool fresh_photos = false) {
  s.dialogs.save_answer = (s.dir / file_name).string();
  static std::int64_t stamp = 1'000'000'000;  // never reused, across repetitions too
  for (auto _ : state) {
    if (fresh_photos) {
      // A new modification time makes every photo and its card-sized copy a first sight for
      // the picture cache; the same time on both leaves the copy made when the photo was
      // chosen in use.
      state.PauseTiming();
      ++stamp;
      const int side = pdf::PicturePixels(pdf::kCardPictureSize);
      for (const auto& p : s.photos) {
        const utimbuf t{stamp, stamp};
        utime(p.c_str(), &t);
        utime(app::CardCopyPath(p, side, side).c_str(), &t);
      }
      state.ResumeTiming();
    }
    auto path = export_once(*s.app);
    if (!path) {
      state.SkipWithError(path.error().message().c_str());
      return;
    }
  }
  state.counters["bytes"] = static_cast<double>(fs::file_size(s.dialogs.save_answer));
}

void BM_ClassPdf(benchmark::State& state) {
  RunExport(state, School(), "class.pdf",
            [](app::App& a) { return a.GenerateClassReportCardsPDF("JHS 1A"); });
}
BENCHMARK(BM_ClassPdf)->Unit(benchmark::kMillisecond);

void BM_ClassPdfWithNewPhotos(benchmark::State& state) {
  RunExport(
      state, School(), "photos.pdf", [](app::App& a) { return a.GenerateClassReportCardsPDF("JHS 1B"); },
      true);
}
BENCHMARK(BM_ClassPdfWithNewPhotos)->Unit(benchmark::kMillisecond);

void BM_ClassZip(benchmark::State& state) {
  RunExport(state, School(), "class.zip",
            [](app::App& a) { return a.GenerateClassReportCardsZip("JHS 1A"); });
}
BENCHMARK(BM_ClassZip)->Unit(benchmark::kMillisecond);

void BM_OneCard(benchmark::State& state) {
  RunExport(state, School(), "card.pdf", [](app::App& a) { return a.GenerateReportCardPDF("A07"); });
}
BENCHMARK(BM_OneCard)->Unit(benchmark::kMillisecond);

void BM_ClassAnalysisPdf(benchmark::State& state) {
  RunExport(state, AnalysisSchool(), "analysis.pdf",
            [](app::App& a) { return a.GenerateClassAnalysisPDF("JHS 2A"); });
}
BENCHMARK(BM_ClassAnalysisPdf)->Unit(benchmark::kMillisecond);

// The whole reference school, 2,000 learners in 20 classes, as one ZIP of class PDFs
// (budget 1 s).
void BM_AllClassesZip(benchmark::State& state) {
  static FixedDialogs dialogs;
  static const std::unique_ptr<app::App> school = [] {
    auto a = std::make_unique<app::App>(dialogs);
    if (auto started = a->Startup(bench::ReferenceSchool().data_dir); !started) {
      fmt::print(stderr, "{}\n", started.error().message());
      std::exit(1);
    }
    return a;
  }();
  const fs::path target =
      fs::temp_directory_path() / fmt::format("radaruv-ruro-all-classes-bench-{}.zip", ::getpid());
  dialogs.save_answer = target.string();
  for (auto _ : state) {
    if (auto path = school->GenerateAllClassesZip(); !path) {
      state.SkipWithError(path.error().message().c_str());
      return;
    }
  }
  state.counters["bytes"] = static_cast<double>(fs::file_size(target));
  fs::remove(target);
}
BENCHMARK(BM_AllClassesZip)->Unit(benchmark::kMillisecond);

// A class PDF of 60 cards drawn straight from their inputs (no pictures), as it
// is and with one learner named in letters Helvetica lacks, which embeds the
// font's subset: budget 1.3 × the time and 0.5 MB more.
std::vector<pdf::ReportCardInput> CardInputs(bool ghanaian_name) {
  std::vector<pdf::ReportCardInput> inputs;
  models::Settings settings = models::DefaultSettings();
  settings.School.Name = "Asamankese Methodist JHS";
  settings.School.Motto = "Knowledge, Discipline and Service";
  const auto subjects = *settings.SubjectsForLevel("JHS").Subjects;
  for (int n = 0; n < kLearners; ++n) {
    pdf::ReportCardInput in;
    in.Settings = settings;
    in.Term = {"2025/2026 Term 1", "2025/2026", "Term 1", "", "", true};
    in.Class = {"JHS 1A", "JHS", "Mr. Kwame Ofori", ""};
    auto& s = in.Summary;
    s.Student.ID = fmt::format("A{:02d}", n);
    s.Student.Name = ghanaian_name && n == 30 ? "Ɛkua Ɔdoom Ŋɔɣa" : fmt::format("Learner A {:02d}", n);
    s.Student.Class = "JHS 1A";
    for (std::size_t i = 0; i < subjects.size(); ++i) {
      models::SubjectResult r;
      r.Subject = subjects[i];
      r.ClassScore = 10 + (n * 7 + static_cast<int>(i) * 3) % 30;
      r.ExamScore = (n * 13 + static_cast<int>(i) * 11) % 60;
      r.Total = r.ClassScore + r.ExamScore;
      r.Grade = "3";
      r.Remark = "Good";
      s.Subjects.push_back(r);
    }
    s.Position = n + 1;
    s.ClassSize = kLearners;
    in.SuggestedClassTeacherRemark = "A good result this term. Continue working hard.";
    inputs.push_back(std::move(in));
  }
  return inputs;
}

void RunCards(benchmark::State& state, bool ghanaian_name) {
  const auto inputs = CardInputs(ghanaian_name);
  std::size_t size = 0;
  for (auto _ : state) {
    auto pdf = pdf::RenderReportCards(inputs);
    if (!pdf) {
      state.SkipWithError(pdf.error().message().c_str());
      return;
    }
    size = pdf->size();
  }
  state.counters["bytes"] = static_cast<double>(size);
}

void BM_CardsPdf(benchmark::State& state) {
  RunCards(state, false);
}
BENCHMARK(BM_CardsPdf)->Unit(benchmark::kMillisecond);

void BM_CardsPdfWithGhanaianName(benchmark::State& state) {
  RunCards(state, true);
}
BENCHMARK(BM_CardsPdfWithGhanaianName)->Unit(benchmark::kMillisecond);

}  // namespace
