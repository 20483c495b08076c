// Card-sized copies of chosen pictures: made when a picture is chosen, drawn by the
// exports instead of the large picture, made again when the picture changes, and the
// file a card draws each picture from (the copy, or the picture itself) on its own.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>
#include <vector>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include "app/images.hpp"
#include "fixture.hpp"
#include "pdf/document.hpp"
#include "pdf/pdf_readback.hpp"
#include "pdf/picture.hpp"
#include "pdf/test_pictures.hpp"

namespace ruro::app::testing {
namespace {

using ImagesTest = AppTest;

// A w × h picture of two halves: dark blue on the left and, on the right, light grey
// (a JPEG) or nothing (a PNG with transparency, as a scanned signature).
std::string TwoHalves(bool jpeg, int w, int h) {
  std::vector<unsigned char> px(static_cast<std::size_t>(w) * h * (jpeg ? 3 : 4));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      unsigned char* p = &px[(static_cast<std::size_t>(y) * w + x) * (jpeg ? 3 : 4)];
      const bool left = x < w / 2;
      p[0] = left ? 20 : 220, p[1] = left ? 30 : 220, p[2] = left ? 120 : 220;
      if (!jpeg) p[3] = left ? 255 : 0;
    }
  }
  if (!jpeg) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, px.data(), 0, nullptr);
    std::string out(size, '\0');
    png_image_write_to_memory(&image, out.data(), &size, 0, px.data(), 0, nullptr);
    out.resize(size);
    return out;
  }
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = static_cast<JDIMENSION>(w), c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 3, c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 85, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = &px[static_cast<std::size_t>(c.next_scanline) * w * 3];
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return out;
}

// Each chosen picture keeps, beside its copy, one scaled to the size the card prints it
// at (300 dpi of 20 × 20 mm in the heading, 40 × 22 mm in a signature place), and
// exports draw from those without decoding a large picture again.
class CardCopiesTest : public ImagesTest {
 protected:
  void SetUp() override {
    ImagesTest::SetUp();
    Json settings = Ok("GetSettings");
    settings["Classes"] = {{{"Name", "JHS 1"}, {"Level", "JHS"}}};
    Ok("SaveSettings", Json::array({settings}));
    UseTerm("2025/2026", "Term 1");
    Import(ScoreSheet({"S 01,Ama Mensah,30,50"}), "JHS 1", "Mathematics");
  }

  std::string ChoosePhoto(int w, int h) {
    dialogs_.AnswerOpen(WriteFile("photo.jpg", TwoHalves(true, w, h)));
    return Ok("PickAndSaveStudentPhoto", Json::array({"S 01"}));
  }

  // The card's PDF bytes.
  std::string ExportCard() {
    const fs::path target = tmp_.path() / "card.pdf";
    dialogs_.AnswerSave(target.string());
    EXPECT_EQ(Ok("GenerateReportCardPDF", Json::array({"S 01"})), target.string());
    return ReadFile(target);
  }
};

TEST_F(CardCopiesTest, ChosenPicturesKeepACopyAtTheSizeTheCardPrintsThem) {
  static const struct {
    const char* purpose;  // nullptr: the learner's photo
    const char* chosen;
    bool jpeg;
    int w, h;
    const char* copy;  // nullptr: small enough already, no copy
    int copy_w, copy_h;
  } kCases[] = {
      {nullptr, "phone.jpg", true, 4000, 3000, "student-S_01-photo.jpg.card-237x237.jpg", 237, 178},
      {"logo", "crest.png", false, 1000, 1000, "logo.png.card-237x237.png", 237, 237},
      {"headteacher-signature", "sig.png", false, 1600, 800, "headteacher-signature.png.card-473x260.png",
       473, 237},
      {"stamp", "stamp.jpeg", true, 3000, 3000, "stamp.jpeg.card-473x260.jpg", 260, 260},
      {"class-JHS 1-signature", "small.png", false, 300, 100, nullptr, 0, 0},
  };
  std::vector<std::string> names;
  std::map<std::string, std::string> stored;
  for (const auto& c : kCases) {
    const std::string bytes = TwoHalves(c.jpeg, c.w, c.h);
    dialogs_.AnswerOpen(WriteFile(c.chosen, bytes));
    const std::string path = c.purpose == nullptr
                                 ? Ok("PickAndSaveStudentPhoto", Json::array({"S 01"})).get<std::string>()
                                 : Ok("PickAndSaveImage", Json::array({c.purpose})).get<std::string>();
    stored[c.purpose == nullptr ? "photo" : c.purpose] = path;
    EXPECT_EQ(ReadFile(path), bytes) << c.chosen << ": the original is kept as it was chosen";
    names.push_back(fs::path(path).filename().string());
    if (c.copy == nullptr) continue;
    names.push_back(c.copy);
    const auto copy = pdf::LoadPicture((AssetsDir() / c.copy).string(), 10000, 10000);
    ASSERT_TRUE(copy) << c.copy;
    EXPECT_EQ(copy->width, c.copy_w) << c.copy;
    EXPECT_EQ(copy->height, c.copy_h) << c.copy;
    EXPECT_EQ(!copy->jpeg.empty(), c.jpeg) << c.copy;
    EXPECT_EQ(!copy->alpha.empty(), !c.jpeg) << c.copy << ": transparency survives";
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(FileNames(AssetsDir()), names);

  Json settings = Ok("GetSettings");
  settings["School"]["LogoPath"] = stored["logo"];
  settings["School"]["HeadteacherSignaturePath"] = stored["headteacher-signature"];
  settings["School"]["StampPath"] = stored["stamp"];
  settings["Classes"][0]["ClassTeacherSignaturePath"] = stored["class-JHS 1-signature"];
  Ok("SaveSettings", Json::array({settings}));
  const auto scaled = pdf::PicturesScaled();
  const std::string card = ExportCard();
  EXPECT_EQ(pdf::PicturesScaled(), scaled) << "no picture was decoded and scaled for the card";
  const std::string photo_copy = ReadFile(AssetsDir() / kCases[0].copy);
  ASSERT_FALSE(photo_copy.empty());
  EXPECT_NE(card.find(photo_copy), std::string::npos) << "the photo's copy is embedded as it is";
  EXPECT_EQ(FileNames(AssetsDir()), names);
}

// Backups hold the chosen pictures only. A restored photo is newer than the copy of the
// photo chosen since, so the card shows the restored one, and its copy is made again.
TEST_F(CardCopiesTest, ARestoredPhotoIsNotDrawnFromTheCopyOfTheOneItReplaced) {
  const std::string photo = ChoosePhoto(2400, 1600);
  const std::string copy = photo + ".card-237x237.jpg";
  const std::string first_copy = ReadFile(copy);
  ASSERT_FALSE(first_copy.empty());
  const std::string backup = Ok("BackUpNow")["Name"];
  EXPECT_EQ(FileNames(DataDir() / "backups" / backup / "assets"),
            std::vector<std::string>{"student-S_01-photo.jpg"});

  ChoosePhoto(1600, 2400);
  EXPECT_NE(ReadFile(copy), first_copy);
  Ok("RestoreBackup", Json::array({backup}));

  const auto scaled = pdf::PicturesScaled();
  const std::string card = ExportCard();
  EXPECT_EQ(pdf::PicturesScaled(), scaled + 1) << "the restored photo is scaled once";
  const auto picture = pdf::LoadPicture(copy, 10000, 10000);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 237);
  EXPECT_EQ(picture->height, 158);
  EXPECT_NE(card.find(ReadFile(copy)), std::string::npos);
}

// ---- Card-sized copies on their own: the file a card draws each picture from, and
// when a copy is made, used, made again or left alone.

namespace pics = pdf::testpics;
using pdf::readback::ReadBytes;
using pdf::readback::WriteBytes;

constexpr pics::Color kRed{200, 30, 30}, kBlue{30, 30, 200}, kClear{0, 0, 0, 0};

// The size in a JPEG's or PNG's header, and whether a PNG has transparency; {0, 0} when unreadable.
struct HeaderSize {
  int w = 0, h = 0;
  bool alpha = false;
  bool operator==(const HeaderSize&) const = default;
};

HeaderSize SizeOf(const std::string& bytes) {
  if (bytes.starts_with("\x89PNG")) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
    HeaderSize size{static_cast<int>(image.width), static_cast<int>(image.height),
                    (image.format & PNG_FORMAT_FLAG_ALPHA) != 0};
    png_image_free(&image);
    return size;
  }
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  HeaderSize size;
  if (bytes.starts_with("\xFF\xD8") && jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK) {
    size = {static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height)};
  }
  jpeg_destroy_decompress(&cinfo);
  return size;
}

// Moves a file's modification time by an hour, so the picture cache sees a file it has
// not loaded while the card-sized copy keeps its place in time.
void ShiftModified(const std::string& path, int hours) {
  fs::last_write_time(path, fs::last_write_time(path) + std::chrono::hours(hours));
}

class CardPictureTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(Asset("")); }
  std::string File(const std::string& name) const { return dir_.File(name); }
  // Pictures the program chose live in an "assets" folder; only there are copies made on first use.
  std::string Asset(const std::string& name) const { return File("assets/" + name); }
  std::vector<std::string> Names(const std::string& dir) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // What a card draws for the picture at path within max_w × max_h pixels.
  static std::shared_ptr<const pdf::Picture> Drawn(const std::string& path, int max_w, int max_h) {
    return pdf::LoadPicture(CardPicturePath(path, max_w, max_h), max_w, max_h);
  }

  pdf::readback::TempDir dir_;
};

// A 12-megapixel phone photo: scaled once, on first use, into a copy beside it that later
// uses read instead, until the photo itself changes.
TEST_F(CardPictureTest, APhotoWithoutCopyIsScaledOnFirstUseAndTheCopyKept) {
  const std::string photo = Asset("student-S1-photo.jpg");
  WriteJpeg(photo, pics::JpegKind::kBaseline, 4000, 3000, kRed, kBlue, 85);
  const std::string copy = CardCopyPath(photo, 237, 237);
  EXPECT_EQ(copy, photo + ".card-237x237.jpg");

  const auto scaled_before = pdf::PicturesScaled();
  auto first = Drawn(photo, 237, 237);
  ASSERT_TRUE(first);
  EXPECT_EQ(pdf::PicturesScaled(), scaled_before + 1);
  EXPECT_EQ(SizeOf(ReadBytes(copy)), (HeaderSize{237, 178}));
  EXPECT_EQ(ReadBytes(copy), first->jpeg) << "the copy holds what the page embeds";

  // Another run of the program (the cache does not know the file): the copy, not the photo.
  ShiftModified(photo, -1);
  EXPECT_EQ(CardPicturePath(photo, 237, 237), copy);
  auto again = Drawn(photo, 237, 237);
  ASSERT_TRUE(again);
  EXPECT_NE(again, first);
  EXPECT_EQ(pdf::PicturesScaled(), scaled_before + 1);
  EXPECT_EQ(again->jpeg, first->jpeg);

  // A new photo in the same file makes the copy stale: scaled again, and the copy remade.
  WriteJpeg(photo, pics::JpegKind::kBaseline, 3000, 4000, kBlue, kRed, 85);
  ShiftModified(photo, 1);
  auto changed = Drawn(photo, 237, 237);
  ASSERT_TRUE(changed);
  EXPECT_EQ(pdf::PicturesScaled(), scaled_before + 2);
  EXPECT_EQ((HeaderSize{changed->width, changed->height}), (HeaderSize{178, 237}));
  EXPECT_EQ(SizeOf(ReadBytes(copy)), (HeaderSize{178, 237}));
  EXPECT_EQ(Names(Asset("")),
            (std::vector<std::string>{"student-S1-photo.jpg", "student-S1-photo.jpg.card-237x237.jpg"}));
}

TEST_F(CardPictureTest, CopiesAreMadeOnlyForScaledPicturesInAnAssetsFolder) {
  const struct {
    std::string path;
    int w, h;  // of the picture, drawn within 237 × 237
    bool copy;
  } kCases[] = {
      {Asset("logo.jpg"), 2000, 1000, true},
      {Asset("small.jpg"), 200, 100, false},  // embedded as it is already
      {Asset("small.png"), 200, 100, false},
      {File("elsewhere.jpg"), 2000, 1000, false},  // beside a user's own file: nothing written
  };
  for (const auto& c : kCases) {
    if (c.path.ends_with(".png")) {
      WritePng(c.path, pics::PngKind::kRgb, c.w, c.h, kRed, kBlue);
    } else {
      WriteJpeg(c.path, pics::JpegKind::kBaseline, c.w, c.h, kRed, kBlue);
    }
    ASSERT_TRUE(Drawn(c.path, 237, 237)) << c.path;
    EXPECT_EQ(fs::exists(CardCopyPath(c.path, 237, 237)), c.copy) << c.path;
  }
  EXPECT_EQ(Names(File("")), (std::vector<std::string>{"assets", "elsewhere.jpg"}));
}

// A signature's transparency survives its copy: the copy is a PNG with alpha and the
// page still shows the paper through it.
TEST_F(CardPictureTest, ASignatureCopyKeepsItsTransparency) {
  const std::string sig = Asset("headteacher-signature.png");
  WritePng(sig, pics::PngKind::kRgba, 1600, 800, kRed, kClear);
  ASSERT_TRUE(MakeCardCopy(sig, 473, 260));
  const std::string copy = CardCopyPath(sig, 473, 260);
  EXPECT_EQ(copy, sig + ".card-473x260.png");
  EXPECT_EQ(SizeOf(ReadBytes(copy)), (HeaderSize{473, 237, true}));

  const auto scaled_before = pdf::PicturesScaled();
  constexpr pdf::Rgb kBackground{0, 160, 0};
  pdf::Document doc(pdf::Orientation::kPortrait);
  doc.AddPage();
  doc.SetFillColor(kBackground);
  doc.SetXY(20, 20);
  doc.Cell(40, 22, "", "", pdf::Move::kRight, pdf::Align::kLeft, true);
  const std::string drawn = CardPicturePath(sig, pdf::PicturePixels(40), pdf::PicturePixels(22));
  EXPECT_EQ(drawn, copy);
  doc.Image(drawn, 20, 20, 40, 22);
  auto bytes = doc.Bytes();
  ASSERT_TRUE(bytes) << bytes.error().message();
  pdf::readback::ReadBack pdf(*bytes);
  EXPECT_EQ(pdf::PicturesScaled(), scaled_before) << "drawn from the copy";
  const auto rows = pdf.Images();
  ASSERT_EQ(rows.size(), 2u) << pdf::readback::Run("pdfimages -list " + pdf.file());
  EXPECT_EQ(rows[0].width, 473);
  EXPECT_EQ(rows[1].type, "smask");
  pdf.Render();
  const auto near = [](const pdf::readback::Rgb8& got, const pics::Color& want) {
    return std::abs(got.r - want.r) <= 40 && std::abs(got.g - want.g) <= 40 && std::abs(got.b - want.b) <= 40;
  };
  EXPECT_TRUE(near(pdf.Pixel(30, 31), kRed));
  EXPECT_TRUE(near(pdf.Pixel(50, 31), pics::Color{kBackground.r, kBackground.g, kBackground.b}));
}

TEST_F(CardPictureTest, DamagedOriginalsAndCopies) {
  WriteJpeg(File("big.jpg"), pics::JpegKind::kBaseline, 2000, 1000, kRed, kBlue);
  const std::string good = ReadBytes(File("big.jpg"));

  // A damaged photo draws nothing, has no copy made and is no error.
  const std::string damaged = Asset("damaged.jpg");
  WriteBytes(damaged, good.substr(0, good.size() / 2));
  EXPECT_FALSE(MakeCardCopy(damaged, 237, 237));
  EXPECT_FALSE(Drawn(damaged, 237, 237));
  pdf::Document doc(pdf::Orientation::kPortrait);
  doc.AddPage();
  doc.Image(CardPicturePath(damaged, 237, 237), 10, 10, 20, 20);
  EXPECT_FALSE(doc.error());
  EXPECT_FALSE(fs::exists(CardCopyPath(damaged, 237, 237)));

  // A damaged copy newer than its photo: the photo is drawn, and the copy made whole again.
  const std::string photo = Asset("photo.jpg");
  WriteBytes(photo, good);
  const std::string copy = CardCopyPath(photo, 237, 237);
  WriteBytes(copy, "not a picture");
  ShiftModified(copy, 1);
  auto picture = Drawn(photo, 237, 237);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 237);
  EXPECT_EQ(SizeOf(ReadBytes(copy)), (HeaderSize{237, 119}));

  // A copy older than its photo shows an earlier picture: never used.
  const std::string logo = Asset("logo.png");
  WritePng(logo, pics::PngKind::kRgb, 2000, 1000, kBlue, kBlue);
  const std::string old_copy = CardCopyPath(logo, 237, 237);
  WritePng(old_copy, pics::PngKind::kRgb, 237, 119, kRed, kRed);
  ShiftModified(old_copy, -1);
  auto logo_picture = Drawn(logo, 237, 237);
  ASSERT_TRUE(logo_picture);
  EXPECT_EQ(logo_picture->rgb[0], kBlue.r);
  EXPECT_EQ(logo_picture->rgb[2], kBlue.b);

  // A picture that needs no scaling any more takes the earlier one's copy away.
  WritePng(logo, pics::PngKind::kRgb, 100, 50, kBlue, kBlue);
  ShiftModified(logo, 2);
  EXPECT_TRUE(MakeCardCopy(logo, 237, 237));
  EXPECT_FALSE(fs::exists(old_copy));
}

// Exports draw a class's cards on every core: threads making the same copy at once
// leave it whole, as one of them wrote it, and no temporary file behind.
TEST_F(CardPictureTest, ThreadsMakingTheSameCopyLeaveItWhole) {
  const std::string photo = Asset("student-S2-photo.jpg");
  WriteJpeg(photo, pics::JpegKind::kProgressive, 1200, 1600, kRed, kBlue, 85);
  std::vector<std::shared_ptr<const pdf::Picture>> loaded(8);
  {
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < loaded.size(); ++i) {
      threads.emplace_back([&, i] {
        if (i % 2 == 0) MakeCardCopy(photo, 237, 237);
        loaded[i] = Drawn(photo, 237, 237);
      });
    }
  }
  const std::string copy = ReadBytes(CardCopyPath(photo, 237, 237));
  for (const auto& picture : loaded) {
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->jpeg, copy);
  }
  EXPECT_EQ(SizeOf(copy), (HeaderSize{loaded[0]->width, loaded[0]->height}));
  EXPECT_EQ(Names(Asset("")),
            (std::vector<std::string>{"student-S2-photo.jpg", "student-S2-photo.jpg.card-237x237.jpg"}));
}

}  // namespace
}  // namespace ruro::app::testing
