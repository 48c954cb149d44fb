#include "mods/install_stage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "lib/startup.h"
#include "util/files.h"
#include "util/safe_write.h"
#include "util/temp_dir.h"
#include "util/test_stops.h"
#include "util/tree_copy.h"

namespace aslt {
namespace {

constexpr const char* kMark = "merging";

using Parts = std::vector<std::string>;

Error errno_error() { return make_error(std::strerror(errno)); }

// One move of a merge, kept so that it can be taken back.
struct Move {
  enum Kind {
    Placed,   // the staged entry took a free name
    Stashed,  // the file in its way went into the stash (as stash/<n>), and the staged file has not followed
    Replaced  // the file in its way went into the stash and the staged file took its name
  };
  Kind kind;
  Parts at;  // below the tree and the mods folder alike
  size_t stash = 0;
};

// A merge of the tree into the mods folder by renames, which it can take back as long as it knows its moves. Only
// across file systems (a folder below the mods folder mounted from elsewhere) is a file copied, and that copy is
// not taken back.
class Merge {
 public:
  Merge(int tree, int mods, int stash) : tree_(tree), mods_(mods), stash_(stash) {}

  Status run() { return merge_dir(Parts{}); }

  // Takes every move back, the last first; an entry that cannot be moved back stays where it is.
  void undo() {
    for (auto it = moves_.rbegin(); it != moves_.rend(); ++it) {
      UniqueFd tree, mods;
      Parts parent(it->at.begin(), it->at.end() - 1);
      const char* name = it->at.back().c_str();
      if (open_subdir(mods_, parent, false, mods) || open_subdir(tree_, parent, false, tree)) continue;
      if (it->kind != Move::Stashed) ::renameat(mods.get(), name, tree.get(), name);
      if (it->kind != Move::Placed) ::renameat(stash_, std::to_string(it->stash).c_str(), mods.get(), name);
    }
    moves_.clear();
  }

 private:
  Status merge_dir(const Parts& at) {
    UniqueFd from, to;
    if (auto ec = open_subdir(tree_, at, false, from)) return make_error(ec.message());
    if (auto ec = open_subdir(mods_, at, false, to)) return make_error(ec.message());
    std::optional<std::vector<NamedEntry>> entries = list_open_dir(from.get());
    if (!entries) return errno_error();
    for (const NamedEntry& e : *entries) {
      Parts child = at;
      child.push_back(e.name);
      const char* name = e.name.c_str();
      struct stat src, dst;
      if (::fstatat(from.get(), name, &src, AT_SYMLINK_NOFOLLOW) != 0) return errno_error();
      const bool taken = ::fstatat(to.get(), name, &dst, AT_SYMLINK_NOFOLLOW) == 0;
      if (!taken && errno != ENOENT) return errno_error();
      if (S_ISDIR(src.st_mode)) {
        if (taken && !S_ISDIR(dst.st_mode)) return make_error(std::strerror(ENOTDIR));
        if (!taken) {
          if (::renameat2(from.get(), name, to.get(), name, RENAME_NOREPLACE) == 0) {
            moves_.push_back(Move{Move::Placed, child});
            moved();
            continue;
          }
          if (errno != EXDEV || ::mkdirat(to.get(), name, 0755) != 0) return errno_error();
        }
        if (Status st = merge_dir(child); !st) return st;
        continue;
      }
      if (!S_ISREG(src.st_mode)) continue;  // the tree holds only what the installer wrote
      if (taken) {
        if (S_ISDIR(dst.st_mode)) return make_error(std::strerror(EISDIR));
        const size_t n = next_stash_++;
        if (::renameat(to.get(), name, stash_, std::to_string(n).c_str()) != 0) {
          if (errno != EXDEV) return errno_error();
          if (Status st = copy_over(from.get(), to.get(), e.name); !st) return st;
          continue;
        }
        moves_.push_back(Move{Move::Stashed, child, n});
      }
      if (::renameat2(from.get(), name, to.get(), name, RENAME_NOREPLACE) != 0) {
        if (errno != EXDEV) return errno_error();
        if (Status st = copy_over(from.get(), to.get(), e.name); !st) return st;
        continue;
      }
      if (taken) {
        moves_.back().kind = Move::Replaced;
        moved();
      } else {
        moves_.push_back(Move{Move::Placed, child});
        moved();
      }
    }
    return {};
  }

  // After the merge's first move into the mods folder.
  void moved() {
    if (!moved_any_) test_stop_point("install-merge-partial");
    moved_any_ = true;
  }

  Status copy_over(int from, int to, const std::string& name) {
    int in = ::openat(from, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return errno_error();
    UniqueFd source(in);
    UniqueFd target;
    if (auto ec = create_file_at(to, name, target)) return make_error(ec.message());
    if (auto ec = copy_fd_content(source.get(), target.get())) return make_error(ec.message());
    return {};
  }

  int tree_, mods_, stash_;
  std::vector<Move> moves_;
  size_t next_stash_ = 0;
  bool moved_any_ = false;
};

Status merge_stage(const fs::path& mods, const fs::path& stage, bool undo_on_failure) {
  UniqueFd stage_fd, tree, mods_fd, stash;
  if (auto ec = open_dir(stage, stage_fd)) return make_error(ec.message());
  int mark = ::openat(stage_fd.get(), kMark, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (mark < 0) return errno_error();
  ::close(mark);
  test_stop_point("install-merge-marked");
  if (::mkdirat(stage_fd.get(), "stash", 0700) != 0 && errno != EEXIST) return errno_error();
  if (auto ec = open_subdir(stage_fd.get(), {"tree"}, false, tree)) {
    if (ec == std::errc::no_such_file_or_directory) return {};  // nothing was left to merge
    return make_error(ec.message());
  }
  if (auto ec = open_dir(mods, mods_fd)) return make_error(ec.message());
  if (auto ec = open_subdir(stage_fd.get(), {"stash"}, false, stash)) return make_error(ec.message());
  Merge merge(tree.get(), mods_fd.get(), stash.get());
  Status done = merge.run();
  if (!done && undo_on_failure) {
    merge.undo();
    ::unlinkat(stage_fd.get(), kMark, 0);
  }
  if (done) test_stop_point("install-merged");
  return done;
}

}  // namespace

Result<InstallStage> InstallStage::create(const fs::path& mods) {
  std::error_code ec;
  fs::create_directories(mods, ec);
  Result<fs::path> made = make_temp_dir(mods, kInstallStagePrefix);
  if (!made) return made;
  InstallStage stage(mods, *made);
  fs::create_directory(stage.tree(), ec);
  if (ec) return make_error(ec.message());
  return stage;
}

InstallStage::~InstallStage() {
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
}

InstallStage::InstallStage(InstallStage&& other) noexcept
    : mods_(std::move(other.mods_)), path_(std::move(other.path_)) {
  other.path_.clear();
}

Status InstallStage::merge() { return merge_stage(mods_, path_, true); }

bool install_stage_merging(const fs::path& stage) {
  struct stat st;
  return ::lstat((stage / kMark).c_str(), &st) == 0;
}

bool recover_install_stage(const fs::path& mods, const fs::path& stage,
                           const std::function<void(const std::string&)>& log) {
  const std::string shown = debug_quoted(path_text(stage.filename()));
  bool merged = false;
  if (install_stage_merging(stage)) {
    Status done = merge_stage(mods, stage, false);
    merged = done.ok();
    log(merged ? "[mods] recovery: finished the cut installation " + shown
               : "[mods] recovery: the cut installation " + shown + " could not be finished: " + done.error());
  } else {
    log("[mods] recovery: removed the unfinished installation " + shown);
  }
  std::error_code ec;
  fs::remove_all(stage, ec);
  return merged;
}

}  // namespace aslt
