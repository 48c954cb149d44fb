/*
 * Computes MD5 digests through OpenSSL's EVP interface and chooses which of a mod's files to
 * digest. Md5 carries an ok flag through its init, update and final steps, so a failed step gives
 * no hex at the end rather than a partial digest. file_md5_hex streams a file through it in fixed
 * blocks, and FileDescriptor closes the descriptor on every return. choose_file_to_hash prefers a
 * DLL and falls back to the largest regular file.
 */
#include "nexus/file_digest.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>

namespace aslt {
namespace fs = std::filesystem;

namespace {

// Each read takes at most 64 KiB, so the whole file is never held in memory.
constexpr size_t kBlockBytes = 64 * 1024;

// One MD5 computation through OpenSSL's EVP interface.
class Md5 {
 public:
  // ok_ is false when the context could not be made or init failed; every later update then does
  // nothing.
  Md5() : ctx_(EVP_MD_CTX_new(), EVP_MD_CTX_free) { ok_ = ctx_ && EVP_DigestInit_ex(ctx_.get(), EVP_md5(), nullptr) == 1; }
  void update(const void* data, size_t size) { ok_ = ok_ && EVP_DigestUpdate(ctx_.get(), data, size) == 1; }
  std::optional<std::string> hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // The final step runs only while every earlier step succeeded.
    if (!ok_ || EVP_DigestFinal_ex(ctx_.get(), digest, &size) != 1) return std::nullopt;
    static const char* const kDigits = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
      // The high nibble comes first, so the byte 0xA5 gives "a5"; MD5's 16 bytes give 32 digits.
      out.push_back(kDigits[digest[i] >> 4]);
      out.push_back(kDigits[digest[i] & 0x0F]);
    }
    return out;
  }

 private:
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx_;
  bool ok_ = false;
};

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  // A failed open leaves a negative descriptor, which is not closed.
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::optional<uintmax_t> regular_file_size(const fs::path& path) {
  std::error_code ec;
  // is_regular_file follows links; an error or any other kind of entry gives nothing.
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  uintmax_t size = fs::file_size(path, ec);
  if (ec) return std::nullopt;
  return size;
}

}  // namespace

std::optional<fs::path> choose_file_to_hash(const fs::path& mod_path, const std::vector<std::string>& files) {
  for (const std::string& name : files) {
    // The suffix match is case-sensitive: ".DLL" is not taken in this pass.
    if (!name.ends_with(".dll")) continue;
    fs::path p = mod_path / name;
    std::error_code ec;
    if (fs::is_regular_file(p, ec)) return p;
  }
  std::optional<fs::path> largest;
  uintmax_t largest_size = 0;
  for (const std::string& name : files) {
    fs::path p = mod_path / name;
    std::optional<uintmax_t> size = regular_file_size(p);
    // Only a strictly larger size replaces the choice, so for sizes 10, 30, 30 the first 30 wins;
    // an empty file can still win when it is the only regular one.
    if (!size || (largest && *size <= largest_size)) continue;
    largest = p;
    largest_size = *size;
  }
  return largest;
}

std::string md5_hex(std::string_view bytes) {
  Md5 md5;
  md5.update(bytes.data(), bytes.size());
  // A failed digest comes back as an empty string instead of 32 digits.
  return md5.hex().value_or("");
}

std::optional<std::string> file_md5_hex(const fs::path& path) {
  // Non-blocking, so that a FIFO put in place of the chosen file cannot stall the open; it fails the check below.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return std::nullopt;
  struct stat st {};
  // fstat checks the descriptor actually opened, so an entry replaced after an earlier check by
  // path is judged as it is now.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  Md5 md5;
  std::unique_ptr<char[]> block(new char[kBlockBytes]);
  for (;;) {
    ssize_t n = ::read(fd.get(), block.get(), kBlockBytes);
    // An interrupted read is retried; any other read error gives nothing, and a zero-byte read
    // ends the file.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    md5.update(block.get(), static_cast<size_t>(n));
  }
  return md5.hex();
}

}  // namespace aslt
