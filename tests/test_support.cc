#include "tests/test_support.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace tarnwick {
namespace {

class FakeInputFile : public InputFile {
 public:
  explicit FakeInputFile(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  size_t ReadAt(uint64_t offset, void* buffer, size_t size) override {
    if (offset >= bytes_.size()) return 0;
    // Deliver in small pieces, so the readers' handling of short reads and
    // of cell words split between reads is exercised.
    const size_t n = std::min({size, bytes_.size() - offset, size_t{777777}});
    std::memcpy(buffer, bytes_.data() + offset, n);
    return n;
  }

 private:
  std::vector<uint8_t> bytes_;
};

class FakeOutputFile : public OutputFile {
 public:
  FakeOutputFile(FakeFileSystem& fs, std::string path, size_t limit)
      : fs_(fs), path_(std::move(path)), limit_(limit) {}
  void Append(const char* data, size_t size) override {
    if (text_.size() + size > limit_) throw EInOutError(io_code::kDiskFullOs);
    text_.append(data, size);
  }
  void Commit() override { fs_.results[path_] = text_; }

 private:
  FakeFileSystem& fs_;
  std::string path_;
  size_t limit_;
  std::string text_;
};

}  // namespace

bool FakeFileSystem::FileExists(const std::string& path) {
  return files_.count(path) > 0 && directories_.count(path) == 0;
}

std::unique_ptr<InputFile> FakeFileSystem::OpenRead(const std::string& path) {
  opened.push_back(path);
  if (auto it = failures_.find(path); it != failures_.end()) throw EInOutError(it->second, path);
  auto it = files_.find(path);
  if (it == files_.end()) throw EInOutError(io_code::kFileNotFound);
  return std::make_unique<FakeInputFile>(it->second);
}

std::unique_ptr<OutputFile> FakeFileSystem::CreateResult(const std::string& path) {
  if (auto it = failures_.find(path); it != failures_.end()) throw EInOutError(it->second, path);
  return std::make_unique<FakeOutputFile>(*this, path, append_limit_);
}

std::vector<uint8_t> HourlyFileBytes(const std::string& header, const std::vector<uint16_t>& words) {
  std::vector<uint8_t> bytes(header.begin(), header.end());
  for (uint16_t w : words) {
    bytes.push_back(static_cast<uint8_t>(w & 0xFF));
    bytes.push_back(static_cast<uint8_t>(w >> 8));
  }
  return bytes;
}

std::vector<uint8_t> UniformHourlyFile(uint16_t word, const std::map<size_t, uint16_t>& cells) {
  std::vector<uint16_t> words(810000, word);
  for (const auto& [n, w] : cells) words[n] = w;
  return HourlyFileBytes("RW test\x03", words);
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tarnwick-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern + "/";
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Restore write access that a test may have taken away, then remove all.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(path_, ignored);
}

std::string RunCommand(const std::string& command, const std::string& input, int* status) {
  TempDir dir;
  const std::string in_path = dir.path() + "stdin";
  std::ofstream(in_path, std::ios::binary) << input;
  FILE* pipe = popen((command + " < '" + in_path + "'").c_str(), "r");
  if (pipe == nullptr) return {};
  std::string output;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int rc = pclose(pipe);
  if (status != nullptr) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return output;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string SampleDataDir() { return std::string(TARNWICK_SOURCE_DIR) + "/../shared/data/radolan/"; }

}  // namespace tarnwick

#include <bzlib.h>
#include <libdeflate.h>

namespace tarnwick {

std::vector<uint8_t> GzipBytes(const std::vector<uint8_t>& bytes) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(1);
  std::vector<uint8_t> out(libdeflate_gzip_compress_bound(c, bytes.size()));
  out.resize(libdeflate_gzip_compress(c, bytes.data(), bytes.size(), out.data(), out.size()));
  libdeflate_free_compressor(c);
  return out;
}

std::vector<uint8_t> Bzip2Bytes(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> out(bytes.size() + bytes.size() / 100 + 600);
  unsigned size = static_cast<unsigned>(out.size());
  const int rc = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size,
                                          const_cast<char*>(reinterpret_cast<const char*>(bytes.data())),
                                          static_cast<unsigned>(bytes.size()), 1, 0, 0);
  if (rc != BZ_OK) throw std::runtime_error("bzip2 failed");
  out.resize(size);
  return out;
}

}  // namespace tarnwick
