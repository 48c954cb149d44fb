#pragma once
// One running instance per user: a lock file and a Unix socket in a private folder of the user's runtime folder.
// A second start hands its arguments and working folder to the first and exits.
#include <chrono>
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

// The hand-over as sent: the whole one when it fits the cap, else only what the running instance uses (the
// program path, the first nxm:// argument and the working folder), and less again when even that does not fit.
HandOver fit_hand_over(const HandOver& h);

// How long a second start tries, in all, to reach the running instance before it gives up.
inline constexpr std::chrono::milliseconds kHandOverWait{4000};

// $XDG_RUNTIME_DIR/com.aslt.mod-manager, or without a runtime folder <user's cache folder>/com.aslt.mod-manager
// (never a shared folder such as /tmp, where another user could take the name first); created with mode 0700 and
// checked to be ours.
Result<std::filesystem::path> instance_dir();

class SingleInstance {
 public:
  enum class Role { Primary, HandedOver };

  // Becomes the primary instance, or hands `me` to the running one; fails when the running one does not take it
  // within `wait`. Messages from later starts are passed to on_message on a background thread.
  static Result<Role> start(const std::filesystem::path& dir, const HandOver& me,
                            std::function<void(HandOver)> on_message,
                            std::chrono::milliseconds wait = kHandOverWait);
};

}  // namespace aslt
