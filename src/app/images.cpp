#include "app/images.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "app/app.hpp"
#include "base/base64.hpp"
#include "base/gofmt.hpp"
#include "base/pending_file.hpp"
#include "pdf/picture.hpp"
#include "pdf/reportcard.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"

namespace ruro::app {

namespace fs = std::filesystem;

namespace {

// The text after the last "." that follows the last "/" or "\", lower-cased; "" when none.
std::string Extension(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return "";
  std::string ext(path.substr(dot));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// A picture the page shows is held whole in memory and sent as text.
constexpr std::int64_t kMaxImageBytes = std::int64_t{64} << 20;

Result<std::string> ReadWholeFile(const std::string& path) {
  // Opened without waiting, so a pipe named as a picture fails below instead of waiting for a writer.
  auto in = platform::File::OpenRead(path);
  if (!in) return Wrap("open " + path, in.error());
  auto info = in->Stat();
  if (!info) return Wrap("stat " + path, info.error());
  // A device such as /dev/zero would never end.
  if (!info->regular) return Fail(fmt::format("{} is not a file", path));
  if (info->size > kMaxImageBytes) return Fail(fmt::format("{} is larger than 64 MB", path));
  std::string bytes;
  char buf[1 << 16];
  for (;;) {
    const auto n = in->Read(buf, sizeof buf);
    if (!n) return Wrap("read " + path, n.error());
    if (*n == 0) return bytes;
    bytes.append(buf, *n);
  }
}

// A file LoadPicture would read: regular and not too large.
bool StatPicture(const std::string& path, platform::File::Info& st) {
  auto info = platform::StatPath(path);
  if (info) st = *info;
  return info && st.regular && st.size <= pdf::kMaxPictureFileBytes;
}

// The program's own copies of chosen pictures live in a folder named "assets".
bool InAssetsFolder(const std::string& path) {
  return platform::FromUtf8(path).parent_path().filename() == "assets";
}

// Writes the copy of a scaled picture, unless the original changed while it was decoded (the
// copy would then be newer than a picture it does not show). Two threads writing the same
// copy each write a temporary file of their own and rename it over the copy, so it is never
// half written; a failure only means the picture is scaled again next time.
bool KeepCopy(const std::string& path, const platform::File::Info& decoded, const pdf::Picture& picture,
              const std::string& copy) {
  platform::File::Info now;
  if (!StatPicture(path, now) || now.size != decoded.size || now.modified_ns != decoded.modified_ns) {
    return false;
  }
  const std::string bytes = pdf::PictureFile(picture);
  return !bytes.empty() && WriteFileAtomically(copy, bytes).has_value();
}

// The drawn size of a picture in pixels: the logo and photos in the card's heading,
// signatures and the stamp in their places.
struct CardSize {
  int w, h;
};
CardSize HeadingSize() {
  return {pdf::PicturePixels(pdf::kCardPictureSize), pdf::PicturePixels(pdf::kCardPictureSize)};
}
CardSize SignatureSize() {
  return {pdf::PicturePixels(pdf::kCardSignatureWidth), pdf::PicturePixels(pdf::kCardSignatureHeight)};
}

// Keeps beside the copy at path one already scaled to the size the report card prints it
// at, so exports need not decode and scale the whole picture each time. Not an error when
// it cannot be made: the first export then makes it.
void MakeCardSizedCopy(const std::string& path, std::string_view purpose) {
  const bool heading = purpose == "logo" || purpose.ends_with("-photo");
  const CardSize size = heading ? HeadingSize() : SignatureSize();
  MakeCardCopy(path, size.w, size.h);
}

}  // namespace

std::string CardCopyPath(const std::string& path, int max_width, int max_height) {
  std::string ext = platform::ToUtf8(platform::FromUtf8(path).extension());
  std::ranges::transform(ext, ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return fmt::format("{}.card-{}x{}.{}", path, max_width, max_height,
                     ext == ".jpg" || ext == ".jpeg" ? "jpg" : "png");
}

bool MakeCardCopy(const std::string& path, int max_width, int max_height) {
  platform::File::Info st;
  if (max_width <= 0 || max_height <= 0 || !StatPicture(path, st)) return false;
  const auto picture = pdf::LoadPicture(path, max_width, max_height);
  if (!picture) return false;
  const std::string copy = CardCopyPath(path, max_width, max_height);
  if (!picture->scaled) {
    (void)platform::RemoveFile(copy);  // an earlier, larger picture's
    return true;
  }
  return KeepCopy(path, st, *picture, copy);
}

std::string CardPicturePath(const std::string& path, int max_width, int max_height) {
  platform::File::Info st;
  if (path.empty() || max_width <= 0 || max_height <= 0 || !StatPicture(path, st)) return path;
  std::string copy = CardCopyPath(path, max_width, max_height);
  platform::File::Info copy_st;
  // Loading the copy checks that it decodes, and leaves it in the cache the drawing reads.
  if (StatPicture(copy, copy_st) && copy_st.modified_ns >= st.modified_ns &&
      pdf::LoadPicture(copy, max_width, max_height)) {
    return copy;
  }
  if (!InAssetsFolder(path)) return path;
  // Drawn from this decode, which stays in the cache, rather than by decoding the new copy again.
  const auto picture = pdf::LoadPicture(path, max_width, max_height);
  if (picture && picture->scaled) KeepCopy(path, st, *picture, copy);
  return path;
}

pdf::ReportCardInput WithCardCopies(pdf::ReportCardInput input) {
  const auto use_copy = [](std::string& path, CardSize size) {
    path = CardPicturePath(path, size.w, size.h);
  };
  use_copy(input.Settings.School.LogoPath, HeadingSize());
  use_copy(input.Summary.Student.PhotoPath, HeadingSize());
  use_copy(input.Class.ClassTeacherSignaturePath, SignatureSize());
  use_copy(input.Settings.School.HeadteacherSignaturePath, SignatureSize());
  use_copy(input.Settings.School.StampPath, SignatureSize());
  return input;
}

Result<void> copyFile(const std::string& src, const std::string& dst) {
  auto in = platform::File::OpenRead(src);
  if (!in) return Wrap("open source file", Error::Wrap(src, in.error()));

  // Copying a file onto itself would empty it; it already holds what it should.
  std::error_code ec;
  if (fs::equivalent(platform::FromUtf8(src), platform::FromUtf8(dst), ec)) return {};

  auto out = PendingFile::Create(dst);
  if (!out) return Wrap("create destination file", out.error());
  char buf[1 << 16];
  for (;;) {
    const auto n = in->Read(buf, sizeof buf);
    if (!n) return Wrap("copy", Error::Wrap("read " + src, n.error()));
    if (*n == 0) break;
    if (auto w = out->Write({buf, *n}); !w) return Wrap("copy", w.error());
  }
  if (auto done = out->Commit(); !done) return Wrap("copy", done.error());
  return {};
}

Result<std::string> App::PickAndSaveImage(std::string purpose) {
  // The purpose names a file in the assets folder: refuse what would make an odd name.
  for (char c : purpose) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      return Fail(
          fmt::format("invalid image purpose {}: control characters are not allowed", Quote(purpose)));
    }
  }
  std::string base = sanitizeFilename(purpose);
  std::replace(base.begin(), base.end(), ' ', '_');
  if (base.empty() || base.find_first_not_of('.') == std::string::npos) {
    return Fail(fmt::format("invalid image purpose {}: it gives no file name", Quote(purpose)));
  }

  auto chosen =
      dialogs_.OpenFile({"Choose an image", {{"Image Files (*.png, *.jpg, *.jpeg)", "*.png;*.jpg;*.jpeg"}}});
  if (!chosen) return Fail(chosen.error());
  if (chosen->empty()) return std::string();

  const std::string ext = Extension(*chosen);
  if (ext != ".png" && ext != ".jpg" && ext != ".jpeg") return Fail("please choose a PNG or JPG image");

  const fs::path assets = platform::FromUtf8(app_data_dir_) / "assets";
  std::error_code ec;
  fs::create_directories(assets, ec);
  if (ec) return Wrap("create assets folder", Error(ec.message()));
  fs::permissions(assets, fs::perms(0755), ec);

  const std::string dst = platform::ToUtf8(assets / platform::FromUtf8(base + ext));
  if (auto copied = copyFile(*chosen, dst); !copied) return Wrap("save image", copied.error());
  MakeCardSizedCopy(dst, purpose);
  return dst;
}

Result<std::string> App::PickAndSaveStudentPhoto(std::string student_id) {
  auto student = db_->GetStudent(student_id);
  if (!student) return Fail(student.error());
  if (!*student) return Fail(fmt::format("no such student {}", Quote(student_id)));
  auto path = PickAndSaveImage("student-" + student_id + "-photo");
  if (!path) return Fail(path.error());
  if (path->empty()) return std::string();
  models::Student updated = **student;
  updated.PhotoPath = *path;
  if (auto saved = db_->SaveStudent(updated); !saved) return Wrap("save student photo", saved.error());
  return path;
}

Result<std::string> App::ReadImageAsDataURI(std::string path) {
  if (path.empty()) return std::string();
  auto bytes = ReadWholeFile(path);
  if (!bytes) return Wrap(fmt::format("read image {}", Quote(path)), bytes.error());
  const std::string ext = Extension(path);
  const char* type = (ext == ".jpg" || ext == ".jpeg") ? "image/jpeg" : "image/png";
  return fmt::format("data:{};base64,{}", type, base64::Encode(*bytes));
}

}  // namespace ruro::app
