/*
 * Carries out the repair proposed for an unrecognised entry of the game's mods or mods_disabled
 * folder. adopt_unmanaged first finishes interrupted work through recover_game_mods, then checks
 * that the path exists and that the action is one of four known names. It then uses holding_folder
 * to make sure the entry sits directly in one of those two folders. The entry is classified again,
 * and only when the fresh action equals the page's does repair run, on the fresh entry. A
 * successful repair replies with a new scan.
 */
#include "mods/adopt.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "lib/closing_guard.h"
#include "mods/folder_ops.h"
#include "mods/folders.h"
#include "mods/recovery.h"
#include "util/files.h"
#include "util/utf8.h"

namespace aslt {
namespace {

bool known_action(const std::string& action) {
  return action == "flatten" || action == "generate_stub" || action == "patch_manifest" || action == "delete_orphan";
}

// symlink_status does not follow a link, so a dangling link still counts as existing; an error
// while asking counts as absent.
bool exists_nofollow(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

// Where an entry lies: a mods folder that holds it directly, its name there, and that folder's enabled flag.
struct Holder {
  fs::path folder;
  std::string name;
  bool enabled = false;
};

// Nothing for a path anywhere else, for a link, and for a name the scan never lists.
std::optional<Holder> holding_folder(const std::string& game_path, const fs::path& path) {
  fs::path p = path.lexically_normal();
  // A trailing separator survives normalising and leaves an empty filename, so the parent is
  // taken: "mods/foo/" gives folder "mods" and name "foo".
  if (p.filename().empty()) p = p.parent_path();
  Holder h{p.parent_path(), p.filename().string(), false};
  std::error_code ec;
  if (!is_safe_component(h.name) || h.name.starts_with('.') || fs::is_symlink(fs::symlink_status(p, ec))) return {};
  if (h.folder == mods_dir(game_path).lexically_normal()) {
    // The disabled folders themselves, when they lie inside mods, are not entries to repair.
    if (h.name == "_disabled" || h.name == "mods_disabled") return {};
    h.enabled = true;
    return h;
  }
  // An entry of <game>/mods_disabled is held too, with enabled left false.
  if (h.folder == (fs::path(game_path) / "mods_disabled").lexically_normal()) return h;
  return {};
}

std::string stem_or(const fs::path& file, const std::string& fallback) {
  std::string stem = path_text(file.stem());
  return stem.empty() ? fallback : stem;
}

// Writes manifest.json into the folder unless one is there by then; the file appears whole or not at all.
Status write_stub_manifest(const fs::path& folder, const std::string& name) {
  json stub = {{"author", ""},
               {"description", "由管理器自动纳入"},
               {"id", sanitize_folder_name(name)},
               {"name", name},
               {"version", "0.0.0"}};
  fs::path manifest = folder / "manifest.json";
  if (exists_nofollow(manifest)) return make_error("manifest.json 已存在");
  // The process id keeps the temporary name apart, and O_EXCL with O_NOFOLLOW make the open fail
  // on any existing file or link of that name rather than write through it.
  fs::path temp = folder / (".manifest.json.tmp-" + std::to_string(::getpid()));
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return make_error(std::strerror(errno));
  std::string bytes = dump_pretty(stub);
  bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  // A short write that leaves errno at zero is reported as EIO; of write, fsync and close, the
  // first error found is the one kept.
  int err = written ? 0 : (errno ? errno : EIO);
  if (::fsync(fd) != 0 && written) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  if (err) {
    ::unlink(temp.c_str());
    return make_error(std::strerror(err));
  }
  // A manifest that appeared after the first check makes the no-replace rename fail, and that case
  // gets the same "already exists" text.
  Status placed = rename_no_replace(temp, manifest);
  if (!placed) {
    ::unlink(temp.c_str());
    if (exists_nofollow(manifest)) return make_error("manifest.json 已存在");
  }
  return placed;
}

// Adds the text `id`, `name` and `version` a manifest lacks; every other key stays.
Status patch_manifest(const fs::path& target, const std::string& entry_name) {
  std::optional<json> read = read_manifest_json(target);
  // A missing or unreadable file, or one whose JSON is not an object, starts from an empty object,
  // so that content is not kept.
  json value = read && read->is_object() ? *read : json::object();
  // The target's file stem supplies the id and name; when the stem is empty, the entry's name is
  // used instead.
  std::string stem = stem_or(target, entry_name);
  // A key that is present but holds a non-text value is replaced as well, not only a missing key.
  if (!value.contains("id") || !value["id"].is_string()) value["id"] = sanitize_folder_name(stem);
  if (!value.contains("name") || !value["name"].is_string()) value["name"] = stem;
  if (!value.contains("version") || !value["version"].is_string()) value["version"] = "0.0.0";
  return write_file_atomic(target, dump_pretty(value));
}

Status delete_orphan(const fs::path& target) {
  // An entry that is already gone counts as done.
  if (!exists_nofollow(target)) return {};
  std::error_code ec;
  if (!fs::remove(target, ec) && ec) return make_error(ec.message());
  return {};
}

Status repair(const UnmanagedEntry& fresh) {
  fs::path path(fresh.path);
  // flatten and generate_stub work on the entry's own path; only the other two need a target,
  // which is the freshly classified one.
  if (fresh.action == "flatten") return lift_nested_folder(path, fs::path(fresh.target.value_or("")));
  if (fresh.action == "generate_stub") return write_stub_manifest(path, fresh.name);
  if (!fresh.target) return make_error("缺少 target");
  if (fresh.action == "patch_manifest") return patch_manifest(*fresh.target, fresh.name);
  // Any action left here is delete_orphan, because repair is only reached after known_action
  // passed and the fresh action matched.
  return delete_orphan(*fresh.target);
}

}  // namespace

ModResult adopt_unmanaged(const std::string& game_path, const UnmanagedEntry& entry, const ScanSteps& steps) {
  recover_game_mods(game_path);
  fs::path path(entry.path);
  // A path with an embedded NUL is refused before the existence check, since the system calls
  // would see only the text before it.
  if (entry.path.find('\0') != std::string::npos || !exists_nofollow(path))
    return ModResult::failure("路径不存在: " + entry.path);
  if (!known_action(entry.action)) return ModResult::failure("未知操作: " + excerpt(entry.action));
  std::optional<Holder> holder = holding_folder(game_path, path);
  if (!holder) return ModResult::failure("条目不在 MOD 目录内: " + entry.path);
  // The entry is classified afresh: the page's copy may be stale, and its target is not trusted.
  std::optional<UnmanagedEntry> fresh = classify_unmanaged_entry(holder->folder, holder->name, holder->enabled);
  if (!fresh || fresh->action != entry.action) return ModResult::failure("条目已改变，请重新扫描: " + entry.path);
  Status done = [&] {
    // The guard is held only around the repair call and ends before the rescan.
    ClosingGuard moving;  // a lifting moves the mod's folder
    return repair(*fresh);
  }();
  if (!done) return ModResult::failure(done.error());
  return ModResult::ok(scan_mods(game_path, steps));
}

}  // namespace aslt
