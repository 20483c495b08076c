// Pictures from files to embedded images: every supported kind keeps its colours
// and transparency, large ones shrink to the drawn size, one file is embedded once
// per document, and unusable files draw nothing.
#include "pdf/picture.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

#include "pdf/document.hpp"
#include "pdf_readback.hpp"
#include "test_pictures.hpp"

namespace ruro::pdf {
namespace {

using readback::ReadBack;
using testpics::Color;

// The two greys have equal channels, so they can stand for what a greyscale picture should look
// like when read back as RGB.
constexpr Color kRed{200, 30, 30}, kBlue{30, 30, 200}, kDark{48, 48, 48}, kLight{208, 208, 208};
constexpr Color kClear{0, 0, 0, 0};
// Full inks, so that a CMYK picture read with its inks inverted shows cyan and white instead.
constexpr Color kInkRed{255, 0, 0}, kInkBlack{0, 0, 0};
constexpr Color kRichBlack{54, 54, 56};  // poppler's rendering of full C, M and Y
constexpr Rgb kBackground{0, 160, 0};    // shows through transparent halves
// Twice as wide as high, with the colour change in the middle at column 40. Drawn 50 mm wide this
// is about 41 dpi, far below the 300 dpi at which pictures are shrunk, so the size should come
// back unchanged.
constexpr int kW = 80, kH = 40;

class PictureTest : public ::testing::Test {
 protected:
  std::string File(const std::string& name) const { return dir_.File(name); }

  // The document comes with its first page already added, so a test can draw at once and must call
  // AddPage only from the second page on.
  std::unique_ptr<Document> NewDoc() const {
    auto doc = std::make_unique<Document>(Orientation::kPortrait);
    doc->AddPage();
    return doc;
  }

  // Checks the error the document has gathered before asking for its bytes. The messages after <<
  // are evaluated only when the check fails, so an absent error is not dereferenced. On failure
  // the test is marked and an empty string returned.
  static std::string BytesOf(Document& doc) {
    EXPECT_FALSE(doc.error()) << doc.error()->message();
    auto bytes = doc.Bytes();
    EXPECT_TRUE(bytes) << bytes.error().message();
    return bytes ? *bytes : std::string();
  }

  // GoogleTest builds a new fixture for each test, so each has its own folder and the same file
  // name can be used in several tests.
  readback::TempDir dir_;
};

// The tolerance holds for each channel by itself, not for their sum, and the wanted colour's alpha
// plays no part.
bool Near(const readback::Rgb8& got, const Color& want, int tolerance) {
  return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
         std::abs(got.b - want.b) <= tolerance;
}

std::string Show(const readback::Rgb8& c) {
  return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

TEST_F(PictureTest, EveryKindKeepsItsColoursAndTransparency) {
  using testpics::JpegKind;
  using testpics::PngKind;
  const Color bg{kBackground.r, kBackground.g, kBackground.b};
  const struct {
    const char* name;
    // The writers run later, when the loop hands them a path. WritePng and WriteJpeg need no
    // namespace in front because their PngKind or JpegKind argument lets the compiler find them in
    // testpics.
    std::function<void(const std::string&)> write;
    Color left, right;  // as rendered
    const char* enc;    // as pdfimages names the encoding
    bool smask;
  } kCases[] = {
      {"rgb.png", [](auto& p) { WritePng(p, PngKind::kRgb, kW, kH, kRed, kBlue); }, kRed, kBlue, "image",
       false},
      {"rgba-interlaced.png", [](auto& p) { WritePng(p, PngKind::kRgba, kW, kH, kRed, kClear, true); }, kRed,
       bg, "image", true},
      {"palette-trns.png", [](auto& p) { WritePng(p, PngKind::kPaletteTrns, kW, kH, kClear, kBlue); }, bg,
       kBlue, "image", true},
      {"grey16.png", [](auto& p) { WritePng(p, PngKind::kGrey16, kW, kH, kDark, kLight); }, kDark, kLight,
       "image", false},
      {"grey-alpha.png",
       [](auto& p) {
         WritePng(p, PngKind::kGreyAlpha, kW, kH, kDark, {208, 0, 0, 0});
       },
       kDark, bg, "image", true},
      {"baseline.jpg", [](auto& p) { WriteJpeg(p, JpegKind::kBaseline, kW, kH, kRed, kBlue); }, kRed, kBlue,
       "jpeg", false},
      {"progressive.jpg", [](auto& p) { WriteJpeg(p, JpegKind::kProgressive, kW, kH, kRed, kBlue); }, kRed,
       kBlue, "jpeg", false},
      {"grey.jpg", [](auto& p) { WriteJpeg(p, JpegKind::kGrey, kW, kH, kDark, kLight); }, kDark, kLight,
       "jpeg", false},
      {"cmyk-adobe.jpg", [](auto& p) { WriteJpeg(p, JpegKind::kCmykAdobe, kW, kH, kInkRed, kInkBlack); },
       kInkRed, kRichBlack, "jpeg", false},
      {"cmyk-plain.jpg", [](auto& p) { WriteJpeg(p, JpegKind::kCmykPlain, kW, kH, kInkRed, kInkBlack); },
       kInkRed, kRichBlack, "jpeg", false},
      {"transparent.gif", [](auto& p) { testpics::WriteGif(p, kW, kH, kRed, kClear); }, kRed, bg, "image",
       true},
      {"opaque.gif", [](auto& p) { testpics::WriteGif(p, kW, kH, kBlue, kRed); }, kBlue, kRed, "image",
       false},
  };
  auto doc = NewDoc();
  doc->SetFillColor(kBackground);
  // Three pictures to a row, 65 mm apart, with rows 25 mm apart, so the 50 × 15 mm pictures do not
  // touch. Index 4 is in the second column of the second row, at (75, 45). Drawing and pixel
  // checks both use this function and so agree on the places.
  const auto place = [](int i) {
    return std::pair<double, double>{10 + (i % 3) * 65.0, 20 + (i / 3) * 25.0};
  };
  int i = 0;
  for (const auto& c : kCases) {
    c.write(File(c.name));
    const auto [x, y] = place(i++);
    doc->SetXY(x, y);
    // The filled cell has to come before the picture. It lies exactly beneath it, and a
    // transparent half is recognised by this green showing through.
    doc->Cell(50, 15, "", "", Move::kRight, Align::kLeft, true);
    doc->Image(File(c.name), x, y, 50, 15);
  }
  ReadBack pdf(BytesOf(*doc));

  std::vector<readback::ImageRow> images;
  std::vector<bool> masked;
  for (const auto& row : pdf.Images()) {
    if (row.type == "image") {
      images.push_back(row);
      masked.push_back(false);
    } else if (row.type == "smask" && !masked.empty()) {
      // A mask is listed after the picture it belongs to, so it marks the latest image. Both
      // vectors grow together, which keeps masked[i] the answer for images[i].
      masked.back() = true;
    }
  }
  // Rows are matched to cases by index below, which holds only when each case gave one image,
  // listed in drawing order.
  ASSERT_EQ(images.size(), std::size(kCases)) << readback::Run("pdfimages -list " + pdf.file());
  // Must run before Pixel, which reads the rendered page and gives -1 for each channel while there
  // is none.
  pdf.Render();
  i = 0;
  for (const auto& c : kCases) {
    // This row and the mask check below use i before place(i++) moves it on, so they have to stay
    // above that call.
    const readback::ImageRow& row = images[i];
    EXPECT_EQ(row.enc, c.enc) << c.name;
    EXPECT_EQ(masked[i], c.smask) << c.name;
    EXPECT_EQ(row.width, kW) << c.name << " small pictures keep their size";
    EXPECT_EQ(row.height, kH) << c.name;
    const auto [x, y] = place(i++);
    // The middles of the two halves: a quarter and three quarters of 50 mm across, and half of 15
    // mm down. Sampling there stays clear of the colour change and the outer edges, where scaling
    // and JPEG compression blur.
    const readback::Rgb8 left = pdf.Pixel(x + 12.5, y + 7.5), right = pdf.Pixel(x + 37.5, y + 7.5);
    // 40 leaves room for JPEG and colour conversion yet cannot confuse the two halves: red and
    // blue differ by 170 in two channels, and the greys by 160 in each.
    EXPECT_TRUE(Near(left, c.left, 40)) << c.name << " left half " << Show(left);
    EXPECT_TRUE(Near(right, c.right, 40)) << c.name << " right half " << Show(right);
  }
}

TEST_F(PictureTest, APictureOnManyPagesIsEmbeddedOnce) {
  WritePng(File("logo.png"), testpics::PngKind::kRgba, kW, kH, kRed, kClear);
  auto doc = NewDoc();
  for (int page = 0; page < 5; ++page) {
    // NewDoc has already added the first page.
    if (page > 0) doc->AddPage();
    doc->Image(File("logo.png"), 12, 12, 20, 20);
    doc->Image(File("logo.png"), 100, 12, 20, 20);
  }
  ReadBack pdf(BytesOf(*doc));
  // Sets of object numbers: drawing one embedded picture again adds a row to the list but no new
  // number.
  std::set<int> image_objects, mask_objects, pages;
  int drawn = 0;
  for (const auto& row : pdf.Images()) {
    (row.type == "smask" ? mask_objects : image_objects).insert(row.object);
    if (row.type == "image") ++drawn;
    pages.insert(row.page);
  }
  // Two drawings on each of five pages. Ten rows that share one image object and one mask object
  // show that the picture is reused and not left out.
  EXPECT_EQ(drawn, 10);
  EXPECT_EQ(pages.size(), 5u);
  EXPECT_EQ(image_objects.size(), 1u);
  EXPECT_EQ(mask_objects.size(), 1u);
}

TEST_F(PictureTest, LargePicturesShrinkToAboutThreeHundredDpiAtTheirDrawnSize) {
  using testpics::JpegKind;
  const struct {
    const char* name;
    std::function<void(const std::string&)> write;
    double w_mm, h_mm;
    int src_w, src_h;
    const char* enc;
  } kCases[] = {
      {"phone.jpg", [](auto& p) { WriteJpeg(p, JpegKind::kBaseline, 4000, 3000, kRed, kBlue, 85); }, 20, 20,
       4000, 3000, "jpeg"},
      {"portrait.jpg", [](auto& p) { WriteJpeg(p, JpegKind::kProgressive, 1200, 1600, kRed, kBlue, 85); }, 20,
       20, 1200, 1600, "jpeg"},
      {"scan.png", [](auto& p) { WritePng(p, testpics::PngKind::kRgba, 3000, 2000, kRed, kClear); }, 40, 22,
       3000, 2000, "image"},
  };
  for (const auto& c : kCases) {
    c.write(File(c.name));
    // A document for each case, so that the byte count and the first listed row belong to this
    // picture alone.
    auto doc = NewDoc();
    doc->Image(File(c.name), 10, 10, c.w_mm, c.h_mm);
    const std::string bytes = BytesOf(*doc);
    EXPECT_LT(bytes.size(), 100'000u) << c.name;
    ReadBack pdf(bytes);
    const auto rows = pdf.Images();
    ASSERT_FALSE(rows.empty()) << c.name;
    // The number of pixels 300 dpi needs for the drawn side, rounded up: 20 mm is 236.2 and gives
    // 237, 40 mm gives 473 and 22 mm gives 260.
    const int max_w = static_cast<int>(std::ceil(c.w_mm / 25.4 * 300));
    const int max_h = static_cast<int>(std::ceil(c.h_mm / 25.4 * 300));
    const auto& row = rows[0];
    EXPECT_EQ(row.enc, c.enc) << c.name;
    EXPECT_LE(row.width, max_w) << c.name;
    EXPECT_LE(row.height, max_h) << c.name;
    // The side that limits the size keeps at least three quarters of 300 dpi.
    const double fill =
        std::max(static_cast<double>(row.width) / max_w, static_cast<double>(row.height) / max_h);
    // The larger of the two ratios is used because a picture that keeps its proportions fills just
    // one side of the box. The scan at 390 × 260 in a box of 473 × 260 fills 0.82 of the width but
    // all of the height, so its fill is 1.
    EXPECT_GE(fill, 0.75) << c.name << " " << row.width << "x" << row.height;
    // The drawn box is not the picture's shape, so the proportions must come from the source: 4000
    // × 3000 is 1.333, and 237 × 178 is 1.331.
    EXPECT_NEAR(static_cast<double>(row.width) / row.height, static_cast<double>(c.src_w) / c.src_h, 0.03)
        << c.name;
  }
}

TEST_F(PictureTest, ShrinkingATransparentPictureKeepsItsEdgeColour) {
  WritePng(File("sig.png"), testpics::PngKind::kRgba, 800, 400, kRed, kClear);
  // The limits are chosen so that the colour edge falls inside a pixel: column 400 of 800 lands at
  // 118.5 of 237, and output column 118 covers both red and clear source pixels.
  auto picture = LoadPicture(File("sig.png"), 237, 119);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 237);
  EXPECT_EQ(picture->height, 119);
  // One alpha byte for each pixel, against three colour bytes in rgb, hence the i * 3 below.
  ASSERT_EQ(picture->alpha.size(), 237u * 119u);
  int partial = 0;
  for (std::size_t i = 0; i < picture->alpha.size(); ++i) {
    const int a = picture->alpha[i];
    // Pixels that are fully opaque or fully clear did not mix the two halves; the blended ones are
    // what this test is about.
    if (a == 0 || a == 255) continue;
    ++partial;
    // The clear half is stored as black. Averaging colours without weighing them by alpha would
    // give about 100 for red in an evenly mixed pixel, where 200 is wanted.
    EXPECT_NEAR(picture->rgb[i * 3], kRed.r, 3) << "edge pixel darkened by its transparent neighbour";
    EXPECT_NEAR(picture->rgb[i * 3 + 1], kRed.g, 3);
  }
  // Without at least one blended pixel the loop above would have checked no colour at all.
  EXPECT_GT(partial, 0);
  // The first pixel is in the opaque left half and the last in the clear right half, so the halves
  // have not been swapped or the alpha inverted.
  EXPECT_EQ(picture->alpha.front(), 255);
  EXPECT_EQ(picture->alpha.back(), 0);
}

TEST_F(PictureTest, AJpegThatFitsIsEmbeddedAsItIs) {
  WriteJpeg(File("fits.jpg"), testpics::JpegKind::kProgressive, kW, kH, kRed, kBlue);
  auto picture = LoadPicture(File("fits.jpg"), 200, 200);
  ASSERT_TRUE(picture);
  // At 80 × 40 the picture is within the 200 × 200 limit, so the result carries the file's own
  // bytes, progressive coding included, and no decoded pixels.
  EXPECT_EQ(picture->jpeg, readback::ReadBytes(File("fits.jpg")));
  EXPECT_EQ(picture->jpeg_components, 3);
  EXPECT_TRUE(picture->rgb.empty());
}

TEST_F(PictureTest, LoadedPicturesAreKeptUntilTheFileChanges) {
  const std::string path = File("stamp.png");
  WritePng(path, testpics::PngKind::kRgb, kW, kH, kRed, kBlue);
  auto first = LoadPicture(path, 100, 100);
  ASSERT_TRUE(first);
  EXPECT_EQ(LoadPicture(path, 100, 100), first);
  // The limits matter as well as the path: a result kept for 100 × 100 must not answer a request
  // for 40 × 40, where the 80 × 40 picture is halved to 40 × 20.
  auto smaller = LoadPicture(path, 40, 40);
  ASSERT_TRUE(smaller);
  EXPECT_EQ(smaller->width, 40);
  EXPECT_EQ(smaller->height, 20);

  // The same path now holds a 30 × 30 picture; a result kept from the old file would still be 80
  // wide.
  WritePng(path, testpics::PngKind::kRgb, 30, 30, kRed, kBlue);
  auto changed = LoadPicture(path, 100, 100);
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->width, 30);
  // Once the file is gone, its earlier result must not be handed out either.
  std::filesystem::remove(path);
  EXPECT_FALSE(LoadPicture(path, 100, 100));
}

// A GIF whose 8 × 6 frame (red and blue halves) sits at (left, top) on a logical
// screen of screen_w × screen_h.
std::string FramedGif(const std::string& path, int screen_w, int screen_h, int left, int top) {
  testpics::WriteGif(path, 8, 6, kRed, kBlue);
  std::string gif = readback::ReadBytes(path);
  // GIF stores 16-bit numbers with the low byte first: 12806, which is 0x3206, is written as 06
  // 32.
  const auto put16 = [&gif](std::size_t at, int v) {
    gif[at] = static_cast<char>(v & 0xFF);
    gif[at + 1] = static_cast<char>(v >> 8);
  };
  // The screen's width and height follow the six signature bytes, at offsets 6 and 8. The frame
  // itself keeps its 8 × 6 pixels.
  put16(6, screen_w);
  put16(8, screen_h);
  // The length 5 is given because the zero bytes would otherwise end the string. The search starts
  // at 13, just past the signature and the screen's description, so those bytes cannot match.
  const std::size_t frame = gif.find(std::string("\x2C\0\0\0\0", 5), 13);  // the frame at (0, 0)
  // An empty path tells the caller that no frame was found, and its ASSERT stops the test there.
  if (frame == std::string::npos) return "";
  put16(frame + 1, left);
  put16(frame + 3, top);
  readback::WriteBytes(path, gif);
  return path;
}

TEST_F(PictureTest, AGifFrameSmallerThanItsScreenKeepsItsPlace) {
  const struct {
    const char* name;
    int screen_w, screen_h, left, top, max;
    // For the huge screen the scale is 100 / 20000, or 1 / 200: the height becomes 25, the frame's
    // corner 99.96 and 24.97 falls in pixel (99, 24), and the frame, 0.04 of a pixel wide, is
    // still drawn as one pixel.
    int want_w, want_h;
    int x, y, drawn_w, drawn_h;  // where the frame lands in the picture, and its size there
  } kCases[] = {
      {"inside", 20, 16, 6, 5, 100, 20, 16, 6, 5, 8, 6},
      // A damaged offset moves the frame back to the screen's edge instead of
      // stretching the picture to 12814 pixels.
      {"beyond the edge", 20, 16, 12806, 5, 100, 20, 16, 12, 5, 8, 6},
      // A screen far larger than its frame, scaled down: the frame shrinks into its corner.
      {"huge screen", 20000, 5000, 19992, 4994, 100, 100, 25, 99, 24, 1, 1},
  };
  for (const auto& c : kCases) {
    const std::string path =
        FramedGif(File(std::string(c.name) + ".gif"), c.screen_w, c.screen_h, c.left, c.top);
    ASSERT_FALSE(path.empty()) << c.name;
    auto picture = LoadPicture(path, c.max, c.max);
    ASSERT_TRUE(picture) << c.name;
    // ASSERT for both sides and the alpha size, because the loops below index the alpha by the
    // wanted width and height.
    ASSERT_EQ(picture->width, c.want_w) << c.name;
    ASSERT_EQ(picture->height, c.want_h) << c.name;
    ASSERT_EQ(picture->alpha.size(), static_cast<std::size_t>(c.want_w) * c.want_h) << c.name;
    for (int y = 0; y < c.want_h; ++y) {
      for (int x = 0; x < c.want_w; ++x) {
        const bool in_frame = x >= c.x && x < c.x + c.drawn_w && y >= c.y && y < c.y + c.drawn_h;
        // Each pixel of the screen is checked, so a frame that is moved, stretched or missing
        // shows up at the first wrong place.
        ASSERT_EQ(picture->alpha[static_cast<std::size_t>(y) * c.want_w + x], in_frame ? 255 : 0)
            << c.name << " at " << x << "," << y;
      }
    }
    // A frame shrunk to one pixel has no left and right half to tell apart.
    if (c.drawn_w == 8) {
      // Byte offset of the frame's top left pixel. For the frame at (6, 5) on a screen 20 wide it
      // is (5 * 20 + 6) * 3 = 318; the blue byte of the eighth pixel in that row lies 7 * 3 + 2 =
      // 23 further on.
      const std::size_t first = (static_cast<std::size_t>(c.y) * c.want_w + c.x) * 3;
      EXPECT_EQ(picture->rgb[first], kRed.r) << c.name << ": the frame's left half";
      EXPECT_EQ(picture->rgb[first + 7 * 3 + 2], kBlue.b) << c.name << ": the frame's right half";
    }
  }
}

// A PNG whose header claims a size no school picture has; its CRC is right so
// only the size check refuses it.
std::string HugePngHeader() {
  std::string ihdr("IHDR", 4);
  // PNG numbers have the high byte first, unlike those in a GIF: 30000 is written as 00 00 75 30.
  const auto put32 = [](std::string& s, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>((v >> shift) & 0xFF));
  };
  put32(ihdr, 30000);
  put32(ihdr, 30000);
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);
  std::string png("\x89PNG\r\n\x1a\n", 8);
  // The chunk length counts the data alone, 4 + 4 + 5 bytes, and leaves out the four letters of
  // the type.
  put32(png, 13);
  png += ihdr;
  // The CRC covers the type and the data but not the length, which is why the type was put into
  // ihdr from the start.
  put32(png, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(ihdr.data()), ihdr.size())));
  return png + std::string(64, '\0');
}

TEST_F(PictureTest, UnusableFilesDrawNothingAndAreNoError) {
  using testpics::JpegKind;
  WritePng(File("good.png"), testpics::PngKind::kRgb, kW, kH, kRed, kBlue);
  WriteJpeg(File("good.jpg"), JpegKind::kBaseline, kW, kH, kRed, kBlue);
  WriteJpeg(File("good-progressive.jpg"), JpegKind::kProgressive, kW, kH, kRed, kBlue);
  testpics::WriteGif(File("good.gif"), kW, kH, kRed, kClear);
  const std::string png = readback::ReadBytes(File("good.png"));
  const std::string jpg = readback::ReadBytes(File("good.jpg"));
  const std::string progressive = readback::ReadBytes(File("good-progressive.jpg"));
  const std::string gif = readback::ReadBytes(File("good.gif"));
  std::string huge_jpg = jpg;
  const std::size_t sof = huge_jpg.find("\xFF\xC0");
  // The offset is used both to patch the size and to cut the header-only case, so a missing marker
  // has to end the test here.
  ASSERT_NE(sof, std::string::npos);
  // The four bytes for height and width come after the marker (2), the segment length (2) and the
  // precision (1), hence + 5. Four bytes replace four, so nothing after them moves.
  huge_jpg.replace(sof + 5, 4, "\xFF\xF0\xFF\xF0");  // 65520 × 65520
  std::string bad_crc = png;
  // Four bytes for the type and four more into the data: one changed byte there no longer agrees
  // with the chunk's stored CRC.
  bad_crc[bad_crc.find("IDAT") + 8] ^= 0x55;

  const struct {
    const char* name;
    std::string bytes;
  } kCases[] = {
      {"empty.png", ""},
      {"text.png", "this is not a picture at all"},
      {"half.png", png.substr(0, png.size() / 2)},
      {"bad-crc.png", bad_crc},
      {"half.jpg", jpg.substr(0, jpg.size() / 2)},
      {"half-progressive.jpg", progressive.substr(0, progressive.size() / 2)},
      {"header-only.jpg", jpg.substr(0, sof + 20)},
      {"half.gif", gif.substr(0, gif.size() / 2)},
      {"huge.png", HugePngHeader()},
      {"huge.jpg", huge_jpg},
      {"signature-only.gif", "GIF89a"},
  };
  // One document takes all the unusable files in turn, so an error left by one of them, or a
  // picture drawn by mistake, would show in the checks after the loop.
  auto doc = NewDoc();
  for (const auto& c : kCases) {
    readback::WriteBytes(File(c.name), c.bytes);
    EXPECT_FALSE(LoadPicture(File(c.name), 300, 300)) << c.name;
    // The same file goes through the document as well: a load that gives nothing must leave the
    // document free of errors, not just return empty.
    doc->Image(File(c.name), 10, 10, 20, 20);
    EXPECT_FALSE(doc->error()) << c.name;
  }
  std::filesystem::create_directory(File("folder.png"));
  // Paths with no readable file behind them: nothing there, a folder with a picture's name, and an
  // empty path. BytesOf checks below that they left no error in the document.
  for (const std::string& path : {File("missing.png"), File("folder.png"), std::string()}) {
    EXPECT_FALSE(LoadPicture(path, 300, 300)) << path;
    doc->Image(path, 10, 10, 20, 20);
  }
  doc->Image(File("good.png"), 50, 50, 20, 20);  // the document still takes pictures
  ReadBack pdf(BytesOf(*doc));
  const auto rows = pdf.Images();
  // Exactly one row for the whole document means that the good picture was drawn and none of the
  // files before it left anything behind.
  ASSERT_EQ(rows.size(), 1u) << readback::Run("pdfimages -list " + pdf.file());
  EXPECT_EQ(rows[0].width, kW);
}

}  // namespace
}  // namespace ruro::pdf
