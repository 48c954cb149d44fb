/*
 * Test doubles for the platform's dialog, opener and event-sink interfaces: each call is recorded
 * in public fields for the test to inspect and answered with values the test stored beforehand.
 * FakeDialogs and FakeEvents hold their mutex around each record.
 */
#include "fakes/fake_platform.h"

namespace aslt::fakes {

std::optional<std::string> FakeDialogs::pick_folder(const std::string& title) {
  std::lock_guard<std::mutex> g(lock_);
  titles.push_back(title);
  return folder_answer;
}

// Each call overwrites the last_* fields, so a test sees only the most recent call's arguments,
// while titles keeps every one.
std::vector<std::string> FakeDialogs::pick_files(const std::string& title, const std::vector<FileFilter>& filters,
                                                 bool multiple, StartIn start) {
  std::lock_guard<std::mutex> g(lock_);
  titles.push_back(title);
  last_filters = filters;
  last_multiple = multiple;
  last_start = start;
  return files_answer;
}

std::optional<std::string> FakeDialogs::save_file(const std::string& title, const std::string& suggested_name,
                                                  const std::vector<FileFilter>& filters) {
  std::lock_guard<std::mutex> g(lock_);
  titles.push_back(title);
  last_suggested_name = suggested_name;
  last_filters = filters;
  return save_answer;
}

Status FakeOpener::open_uri(const std::string& uri) {
  opened.push_back(uri);
  // The URI is recorded before the failure check, so failing calls still show up in opened.
  if (fail_with) return make_error(*fail_with);
  return {};
}

Status FakeOpener::show_item(const std::string& path) {
  shown.push_back(path);
  if (fail_with) return make_error(*fail_with);
  return {};
}

void FakeEvents::emit(const std::string& event, const ojson& payload) {
  std::lock_guard<std::mutex> g(lock_);
  sent_.push_back({event, payload});
}

std::vector<FakeEvents::Sent> FakeEvents::sent() {
  std::lock_guard<std::mutex> g(lock_);
  return sent_;
}

void FakeEvents::clear() {
  std::lock_guard<std::mutex> g(lock_);
  sent_.clear();
}

}  // namespace aslt::fakes
