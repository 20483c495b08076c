// Pictures: copies into the assets folder, learner photos and data URIs.
#include <fmt/format.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "base/gofmt.hpp"
#include "fixture.hpp"

namespace ruro::app::testing {
namespace {

using ImagesTest = AppTest;

// The lengths are spelt out because the second part begins with a zero byte, at which a plain C
// string would end. The pieces are 8 and 9 bytes long, so a copy that stopped at the zero byte
// would show as different content.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\x01\x02 bytes", 9);

// The copy takes its stem from the purpose and its extension, in lower case, from the chosen file:
// Crest.PNG picked for "logo" becomes logo.png. The chosen file is read again at the end to show
// that it was copied and not moved.
TEST_F(ImagesTest, PickCopiesTheChosenFileUnderThePurposeName) {
  const std::string chosen = WriteFile("My Pictures/Crest.PNG", kPng);
  dialogs_.AnswerOpen(chosen);
  const std::string want = (AssetsDir() / "logo.png").string();
  EXPECT_EQ(Ok("PickAndSaveImage", Json::array({"logo"})), want);
  EXPECT_EQ(ReadFile(want), kPng);
  EXPECT_EQ(ReadFile(chosen), kPng);
  ASSERT_EQ(dialogs_.OpenRequests().size(), 1u);
  EXPECT_EQ(
      dialogs_.OpenRequests()[0],
      (OpenFileRequest{"Choose an image", {{"Image Files (*.png, *.jpg, *.jpeg)", "*.png;*.jpg;*.jpeg"}}}));
  // Windows folders have no mode bits.
#ifndef _WIN32
  struct stat st {};
  // The mask drops the file type bits and keeps the permissions: the owner may write, others may
  // only list and enter.
  ASSERT_EQ(stat(AssetsDir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
#endif
}

// In a purpose, spaces become underscores and characters that file names cannot hold are dropped,
// so "class-JHS 1/A-signature" gives class-JHS_1A-signature. Whether a choice is accepted depends
// only on its last extension, whatever its case; archive.png.zip therefore counts as a zip.
TEST_F(ImagesTest, CopyNamesAndRefusedChoices) {
  static const struct {
    const char* purpose;
    const char* chosen;  // inside the temporary folder
    const char* copy;    // nullptr: refused with "please choose a PNG or JPG image"
  } kCases[] = {
      {"stamp", "photo.JPG", "stamp.jpg"},
      {"headteacher-signature", "sig.jpeg", "headteacher-signature.jpeg"},
      {"class-JHS 1/A-signature", "a.png", "class-JHS_1A-signature.png"},
      {"class-\\:*?\"<>|x-signature", "a.png", "class-x-signature.png"},
      {"logo", "image.gif", nullptr},
      {"logo", "my.pics/scan", nullptr},  // the last dot is in a folder name
      {"logo", "noextension", nullptr},
      {"logo", "archive.png.zip", nullptr},
  };
  for (const auto& c : kCases) {
    // Each case starts without the folder, so the listing below shows only what this pick made.
    fs::remove_all(AssetsDir());
    const std::string chosen = WriteFile(c.chosen, kPng);
    dialogs_.AnswerOpen(chosen);
    if (c.copy == nullptr) {
      EXPECT_EQ(Err("PickAndSaveImage", Json::array({c.purpose})), "please choose a PNG or JPG image")
          << c.chosen;
      // FileNames gives an empty list for a missing folder as well, so this holds whether or not
      // the refusal came before the folder was made.
      EXPECT_EQ(FileNames(AssetsDir()), std::vector<std::string>{}) << c.chosen;
    } else {
      EXPECT_EQ(Ok("PickAndSaveImage", Json::array({c.purpose})), (AssetsDir() / c.copy).string())
          << c.purpose;
      EXPECT_EQ(FileNames(AssetsDir()), std::vector<std::string>{c.copy}) << c.purpose;
    }
  }
}

// An empty answer stands for a cancelled dialog and is a success with an empty path. A dialog that
// fails passes its message on unchanged, without the "save image: " prefix of a failed copy.
// Neither may create the assets folder, so it must not be made before an answer is in.
TEST_F(ImagesTest, CancelAndDialogErrorChangeNothing) {
  dialogs_.AnswerOpen(std::string());
  EXPECT_EQ(Ok("PickAndSaveImage", Json::array({"logo"})), "");
  dialogs_.AnswerOpen(std::unexpected(Error("the portal went away")));
  EXPECT_EQ(Err("PickAndSaveImage", Json::array({"logo"})), "the portal went away");
  EXPECT_FALSE(fs::exists(AssetsDir()));
}

// The extension is part of the copy's name, so the second PNG overwrites logo.png while the JPG
// becomes a file beside it.
TEST_F(ImagesTest, LaterPickReplacesSameExtensionAndKeepsOthers) {
  dialogs_.AnswerOpen(WriteFile("one.png", "first"));
  Ok("PickAndSaveImage", Json::array({"logo"}));
  dialogs_.AnswerOpen(WriteFile("two.png", "second"));
  Ok("PickAndSaveImage", Json::array({"logo"}));
  dialogs_.AnswerOpen(WriteFile("three.jpg", "third"));
  Ok("PickAndSaveImage", Json::array({"logo"}));
  EXPECT_EQ(FileNames(AssetsDir()), (std::vector<std::string>{"logo.jpg", "logo.png"}));
  EXPECT_EQ(ReadFile(AssetsDir() / "logo.png"), "second");
  EXPECT_EQ(ReadFile(AssetsDir() / "logo.jpg"), "third");
}

// Picking the copy itself must not empty it.
TEST_F(ImagesTest, PickingTheDestinationCopyLeavesItIntact) {
  dialogs_.AnswerOpen(WriteFile("crest.png", kPng));
  const std::string copy = Ok("PickAndSaveImage", Json::array({"logo"}));
  dialogs_.AnswerOpen(copy);
  EXPECT_EQ(Ok("PickAndSaveImage", Json::array({"logo"})), copy);
  EXPECT_EQ(ReadFile(copy), kPng);
  // Also when reached by another spelling of the same path.
  dialogs_.AnswerOpen((AssetsDir() / ".." / "assets" / "logo.png").string());
  // The result is the usual path of the copy, not the spelling that was chosen, so a comparison of
  // the two path strings would not notice that they are one file.
  EXPECT_EQ(Ok("PickAndSaveImage", Json::array({"logo"})), copy);
  EXPECT_EQ(ReadFile(copy), kPng);
  EXPECT_EQ(FileNames(AssetsDir()), std::vector<std::string>{"logo.png"});
}

// A copy that fails leaves the earlier copy as it was and no partial or temporary file.
TEST_F(ImagesTest, FailedCopyLeavesTheEarlierCopyAndNoStrayFile) {
  dialogs_.AnswerOpen(WriteFile("crest.png", kPng));
  const std::string copy = Ok("PickAndSaveImage", Json::array({"logo"}));

  const fs::path folder = tmp_.path() / "folder.png";  // opens, but cannot be read as bytes
  fs::create_directories(folder);
  dialogs_.AnswerOpen(folder.string());
  const std::string unreadable = Err("PickAndSaveImage", Json::array({"logo"}));
  // rfind with position 0 matches only at the start, so this tests the prefix. The rest of the
  // message depends on how the system refuses to read a folder.
  EXPECT_EQ(unreadable.rfind("save image: ", 0), 0u) << unreadable;

  const std::string missing = (tmp_.path() / "gone.png").string();
  dialogs_.AnswerOpen(missing);
  EXPECT_EQ(Err("PickAndSaveImage", Json::array({"logo"})),
            fmt::format("save image: open source file: {}: {}", missing, std::strerror(ENOENT)));

  // Checked after both failures: one source that cannot be read and one that does not exist.
  EXPECT_EQ(ReadFile(copy), kPng);
  EXPECT_EQ(FileNames(AssetsDir()), std::vector<std::string>{"logo.png"});
}

// Calls copyFile directly, without an App. The destination's parent is a regular file, so nothing
// can be created below it, and the source itself is readable, which leaves the destination as the
// one cause of failure.
TEST(CopyFileTest, DestinationThatCannotBeCreatedLeavesNothing) {
  TempDir tmp;
  const fs::path src = tmp.path() / "a.png";
  // The unnamed stream is closed at the end of this statement, so the bytes are in the file before
  // copyFile reads it.
  std::ofstream(src, std::ios::binary) << kPng;
  const fs::path blocker = tmp.path() / "not-a-folder";
  std::ofstream(blocker) << "x";
  auto copied = copyFile(src.string(), (blocker / "a.png").string());
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().message().rfind("create destination file: ", 0), 0u) << copied.error().message();
  // The listing would also reveal a temporary file left beside the source, and the next check
  // shows that the blocking file was not overwritten.
  EXPECT_EQ(FileNames(tmp.path()), (std::vector<std::string>{"a.png", "not-a-folder"}));
  EXPECT_EQ(ReadFile(blocker), "x");
}

TEST_F(ImagesTest, AssetsFolderThatCannotBeMade) {
  fs::create_directories(DataDir());
  // A regular file takes the folder's name, so making the folder fails and the error names that
  // step rather than the copy.
  std::ofstream(AssetsDir()) << "a file where the folder goes";
  dialogs_.AnswerOpen(WriteFile("crest.png", kPng));
  const std::string message = Err("PickAndSaveImage", Json::array({"logo"}));
  EXPECT_EQ(message.rfind("create assets folder: ", 0), 0u) << message;
}

// A purpose that is no plain file name is refused before any dialog opens.
TEST_F(ImagesTest, PurposeThatMakesNoPlainFileNameIsRefused) {
  // The purpose is a std::string because the first case holds a zero byte, which a C string would
  // cut to the valid "logo". The last six cases hold nothing but separators and dots, or nothing
  // at all, so no name is left once those are gone.
  static const struct {
    std::string purpose;
    const char* why;
  } kCases[] = {
      {std::string("logo\0.png", 9), "control characters are not allowed"},
      {"logo\n", "control characters are not allowed"},
      {"a\tb", "control characters are not allowed"},
      {"a\x1b[31m", "control characters are not allowed"},
      {"del\x7f", "control characters are not allowed"},
      {"", "it gives no file name"},
      {"///", "it gives no file name"},
      {"...", "it gives no file name"},
      {"..", "it gives no file name"},
      {".", "it gives no file name"},
      {"/.:.\\", "it gives no file name"},
  };
  for (const auto& c : kCases) {
    // Quote writes the control characters in a readable form, both in the expected message and in
    // the failure output.
    EXPECT_EQ(Err("PickAndSaveImage", Json::array({c.purpose})),
              fmt::format("invalid image purpose {}: {}", Quote(c.purpose), c.why))
        << Quote(c.purpose);
  }
  EXPECT_EQ(dialogs_.OpenRequests().size(), 0u);
  EXPECT_FALSE(fs::exists(AssetsDir()));
}

TEST_F(ImagesTest, StudentPhotoIsSavedOnTheLearner) {
  UseTerm("2024/2025", "Term 1");
  // The two IDs hold a space and slashes, which cannot go into the photo's file name as they are.
  Import(ScoreSheet({"S 01,Ama,30,50", "AMJ/24/101,Kofi,30,50"}), "JHS 1", "Maths");
  const auto photo_of = [&](const std::string& id) {
    for (const auto& e : Ok("GetRoster", Json::array({"JHS 1"}))) {
      if (e["Student"]["ID"] == id) return e["Student"]["PhotoPath"].get<std::string>();
    }
    // An ID that is not in the roster must not look like a learner without a photo, whose path is
    // empty.
    return std::string("<missing>");
  };

  dialogs_.AnswerOpen(WriteFile("face.jpeg", "jpeg bytes"));
  const std::string want = (AssetsDir() / "student-S_01-photo.jpeg").string();
  EXPECT_EQ(Ok("PickAndSaveStudentPhoto", Json::array({"S 01"})), want);
  EXPECT_EQ(photo_of("S 01"), want);
  EXPECT_EQ(ReadFile(want), "jpeg bytes");

  // The slashes are dropped from the file name only: AMJ/24/101 gives AMJ24101, while the learner
  // is still found by the full ID.
  dialogs_.AnswerOpen(WriteFile("kofi.png", kPng));
  EXPECT_EQ(Ok("PickAndSaveStudentPhoto", Json::array({"AMJ/24/101"})),
            (AssetsDir() / "student-AMJ24101-photo.png").string());

  // Cancelling leaves the learner's photo as it was.
  dialogs_.AnswerOpen(std::string());
  EXPECT_EQ(Ok("PickAndSaveStudentPhoto", Json::array({"S 01"})), "");
  EXPECT_EQ(photo_of("S 01"), want);
  // Only the learner's photo changed.
  EXPECT_EQ(Ok("GetRoster", Json::array({"JHS 1"}))[1]["Student"]["Name"], "Kofi");

  // An unknown learner fails before any dialog is shown.
  const std::size_t asked = dialogs_.OpenRequests().size();
  EXPECT_EQ(Err("PickAndSaveStudentPhoto", Json::array({"S9"})), R"(no such student "S9")");
  EXPECT_EQ(dialogs_.OpenRequests().size(), asked);
}

// Only .jpg and .jpeg, in either case, give image/jpeg; anything else is labelled image/png, even
// a .gif or a file without an extension. The dot in dir.jpg/inner belongs to the folder and does
// not count. The contents vary in length to cover base64 padding: 3 bytes need none, 4 end in "=="
// and 5 in "=".
TEST_F(ImagesTest, DataURIByExtension) {
  static const struct {
    const char* name;
    const char* bytes;
    const char* want;
  } kCases[] = {
      {"a.jpeg", "foo", "data:image/jpeg;base64,Zm9v"},
      {"a.JPG", "foob", "data:image/jpeg;base64,Zm9vYg=="},
      {"a.png", "fooba", "data:image/png;base64,Zm9vYmE="},
      {"noextension", "", "data:image/png;base64,"},
      {"a.gif", "f", "data:image/png;base64,Zg=="},
      {"dir.jpg/inner", "fo", "data:image/png;base64,Zm8="},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Ok("ReadImageAsDataURI", Json::array({WriteFile(c.name, c.bytes)})), c.want) << c.name;
  }
  std::string all;
  // Counts in an int, since an 8-bit counter could never reach 256.
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  const std::string uri = Ok("ReadImageAsDataURI", Json::array({WriteFile("all.png", all)}));
  // The prefix is 22 characters long, so 26 take in the first base64 group, AAEC, which stands for
  // the bytes 0, 1 and 2.
  EXPECT_EQ(uri.substr(0, 26), "data:image/png;base64,AAEC");
  // 256 bytes make 85 groups of three and one byte over. The last 12 characters hold bytes 249 to
  // 255, with 255 alone in the padded group "/w==".
  EXPECT_EQ(uri.substr(uri.size() - 12), "+fr7/P3+/w==");
  // An empty path means no picture: the result is empty and not an error.
  EXPECT_EQ(Ok("ReadImageAsDataURI", Json::array({""})), "");
}

TEST_F(ImagesTest, UnreadableImage) {
  const std::string missing = (tmp_.path() / "gone.png").string();
  EXPECT_EQ(Err("ReadImageAsDataURI", Json::array({missing})),
            fmt::format("read image {}: open {}: {}", Quote(missing), missing, std::strerror(ENOENT)));
  const std::string folder = tmp_.path().string();
  const std::string message = Err("ReadImageAsDataURI", Json::array({folder}));
  EXPECT_EQ(message.rfind(fmt::format("read image {}: ", Quote(folder)), 0), 0u) << message;

  const std::string huge = (tmp_.path() / "huge.png").string();
  // 64 << 20 is 67,108,864 bytes, so the file is one byte over the limit. resize_file extends it
  // with zeros, which spares the test from writing them.
  std::filesystem::resize_file(WriteFile("huge.png", kPng), (off_t{64} << 20) + 1);
  EXPECT_EQ(Err("ReadImageAsDataURI", Json::array({huge})),
            fmt::format("read image {}: {} is larger than 64 MB", Quote(huge), huge));
}

// Neither an endless device nor a pipe without a writer may hold the call.
TEST_F(ImagesTest, EndlessDeviceAndPipeAreNotFiles) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has neither /dev/zero nor pipes in the file system (mkfifo)";
#else
  const std::string pipe = (tmp_.path() / "pipe.png").string();
  // Opening a pipe for reading normally waits until someone opens it for writing, which nobody
  // does here. The operation therefore has to learn what kind of path it has without such an open,
  // or the test would hang instead of failing.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& path : {std::string("/dev/zero"), pipe}) {
    EXPECT_EQ(Err("ReadImageAsDataURI", Json::array({path})),
              fmt::format("read image {}: {} is not a file", Quote(path), path));
  }
#endif
}

}  // namespace
}  // namespace ruro::app::testing
