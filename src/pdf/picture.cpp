#include "pdf/picture.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <list>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <tuple>

#include "pdf/codecs.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"

namespace ruro::pdf {
namespace {

// The cache keeps the school pictures and a few classes worth of learner photos.
constexpr std::size_t kCacheEntries = 256;
constexpr std::size_t kCacheBytes = 64u << 20;

constexpr double kPictureDpi = 300;  // pictures are embedded no finer than this at their drawn size
constexpr int kMaxPicturePixels = 6000;

std::atomic<std::uint64_t> scaled_count{0};

// ---- The process-wide cache of decoded pictures, most recently used first.

struct CacheKey {
  std::string path;
  long long size;
  long long mtime_ns;
  int max_w, max_h;
  bool operator==(const CacheKey&) const = default;
};

struct CacheEntry {
  CacheKey key;
  std::shared_ptr<const Picture> picture;  // null: the file is not a usable picture
  std::size_t bytes;
};

class PictureCache {
 public:
  // Found: the picture (possibly null); not found: nullopt.
  std::optional<std::shared_ptr<const Picture>> Find(const CacheKey& key) {
    std::lock_guard lock(mu_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->key == key) {
        entries_.splice(entries_.begin(), entries_, it);
        return entries_.front().picture;
      }
    }
    return std::nullopt;
  }

  void Put(CacheKey key, std::shared_ptr<const Picture> picture) {
    std::size_t bytes = key.path.size() + sizeof(CacheEntry);
    if (picture) bytes += picture->jpeg.size() + picture->rgb.size() + picture->alpha.size();
    if (bytes > kCacheBytes) return;
    std::lock_guard lock(mu_);
    entries_.remove_if([&](const CacheEntry& e) {
      if (!(e.key == key)) return false;
      bytes_ -= e.bytes;
      return true;
    });
    entries_.push_front(CacheEntry{std::move(key), std::move(picture), bytes});
    bytes_ += bytes;
    while (entries_.size() > kCacheEntries || bytes_ > kCacheBytes) {
      bytes_ -= entries_.back().bytes;
      entries_.pop_back();
    }
  }

 private:
  std::mutex mu_;
  std::list<CacheEntry> entries_;
  std::size_t bytes_ = 0;
};

PictureCache& Cache() {
  static PictureCache* cache = new PictureCache;  // never destroyed: may be used during exit
  return *cache;
}

std::optional<std::string> ReadWholeFile(const std::string& path, long long expected_size) {
  std::ifstream in(platform::FromUtf8(path), std::ios::binary);
  if (!in) return std::nullopt;
  std::string data(static_cast<std::size_t>(expected_size), '\0');
  in.read(data.data(), expected_size);
  data.resize(static_cast<std::size_t>(in.gcount()));
  return data;
}

bool Stat(const std::string& path, platform::File::Info& st) {
  auto info = platform::StatPath(path);
  if (info) st = *info;
  return info && st.regular && st.size <= kMaxPictureFileBytes;
}

}  // namespace

int PicturePixels(double mm) {
  const double px = std::ceil(mm / 25.4 * kPictureDpi);
  return static_cast<int>(std::clamp(px, 1.0, static_cast<double>(kMaxPicturePixels)));
}

std::shared_ptr<const Picture> LoadPicture(const std::string& path, int max_width, int max_height) {
  if (path.empty() || max_width <= 0 || max_height <= 0) return nullptr;
  platform::File::Info st;
  if (!Stat(path, st)) return nullptr;
  CacheKey key{path, static_cast<long long>(st.size), static_cast<long long>(st.modified_ns), max_width,
               max_height};
  if (auto hit = Cache().Find(key)) return *hit;
  // Decoded outside the lock; two threads may both decode a new picture, which is harmless.
  // A file that cannot be read now may be readable later without a new mtime, so only decodes are kept.
  auto data = ReadWholeFile(path, key.size);
  if (!data) return nullptr;
  std::shared_ptr<const Picture> picture = DecodePicture(*data, max_width, max_height);
  if (picture && picture->scaled) ++scaled_count;
  Cache().Put(std::move(key), picture);
  return picture;
}

std::string PictureFile(const Picture& picture) {
  return picture.jpeg.empty() ? EncodePng(picture) : picture.jpeg;
}

void PreloadPictures(const std::vector<PictureUse>& pictures) {
  std::set<std::tuple<std::string, int, int>> distinct;
  for (const auto& p : pictures) {
    if (!p.path.empty()) distinct.emplace(p.path, PicturePixels(p.w), PicturePixels(p.h));
  }
  const std::vector<std::tuple<std::string, int, int>> work(distinct.begin(), distinct.end());
  std::atomic<std::size_t> next{0};
  const auto load = [&] {
    for (std::size_t i; (i = next++) < work.size();) {
      LoadPicture(std::get<0>(work[i]), std::get<1>(work[i]), std::get<2>(work[i]));
    }
  };
  const std::size_t threads =
      std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), work.size());
  std::vector<std::jthread> workers;
  for (std::size_t t = 1; t < threads; ++t) workers.emplace_back(load);
  load();
}

std::uint64_t PicturesScaled() {
  return scaled_count.load();
}

}  // namespace ruro::pdf
