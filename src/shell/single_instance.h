#pragma once
// One running instance per user: a lock file and a Unix socket in a private folder of the user's runtime folder.
// A second start hands its arguments and working folder to the first and exits.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "util/result.h"

namespace aslt {

struct HandOver {
  std::vector<std::string> args;
  std::string cwd;
};

// Encodes and decodes the message a second start sends (JSON, size-capped).
std::string encode_hand_over(const HandOver& h);
std::optional<HandOver> decode_hand_over(const std::string& bytes);
inline constexpr size_t kHandOverMaxBytes = 256 * 1024;

// $XDG_RUNTIME_DIR/com.aslt.mod-manager (or a per-user folder in /tmp), created with mode 0700 and checked to be
// ours.
Result<std::filesystem::path> instance_dir();

class SingleInstance {
 public:
  enum class Role { Primary, HandedOver };

  // Becomes the primary instance, or hands `me` to the running one. Messages from later starts are passed to
  // on_message on a background thread.
  static Result<Role> start(const std::filesystem::path& dir, const HandOver& me,
                            std::function<void(HandOver)> on_message);
};

}  // namespace aslt
