#pragma once
// A file that cannot be deleted for as long as the object lives: marked immutable where the process may do that
// (root), else its folder made read-only (any other user). Tests of failed deletions skip when neither works.
#include <filesystem>

namespace aslt::testing {

class Undeletable {
 public:
  explicit Undeletable(const std::filesystem::path& file);
  ~Undeletable();
  Undeletable(const Undeletable&) = delete;
  Undeletable& operator=(const Undeletable&) = delete;

  // Whether the file is protected now.
  bool held() const { return how_ != How::None; }

 private:
  enum class How { None, Immutable, ReadOnlyFolder };
  std::filesystem::path file_;
  How how_ = How::None;
  int fd_ = -1;
  int folder_fd_ = -1;
};

}  // namespace aslt::testing
