/*
 * Gives a test its own home: TempHome makes a fresh temporary folder, points HOME and the XDG
 * data, config and cache variables into it and, on destruction, restores them and removes the
 * folder. ScopedEnv does the same save-and-restore for one variable, and write_text is the shared
 * file writer.
 */
#include "fakes/temp_home.h"

#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "util/temp_dir.h"

namespace aslt::fakes {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> get_env(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

void put_env(const std::string& name, const std::optional<std::string>& value) {
  if (value) ::setenv(name.c_str(), value->c_str(), 1);
  else ::unsetenv(name.c_str());
}

}  // namespace

TempHome::TempHome() {
  Result<fs::path> made = make_temp_dir(system_temp_dir(), "aslt-home-");
  if (!made) throw std::runtime_error("mkdtemp failed: " + made.error());
  root_ = *made;
  home_ = root_ / "home";
  fs::create_directories(home_);
  const std::map<std::string, fs::path> vars = {
      {"HOME", home_},
      {"XDG_DATA_HOME", home_ / ".local" / "share"},
      {"XDG_CONFIG_HOME", home_ / ".config"},
      {"XDG_CACHE_HOME", home_ / ".cache"},
  };
  for (const auto& [name, value] : vars) {
    // An unset variable is saved as nullopt, so the destructor unsets it again rather than leaving
    // an empty value.
    saved_[name] = get_env(name);
    put_env(name, value.string());
  }
}

TempHome::~TempHome() {
  for (const auto& [name, value] : saved_) put_env(name, value);
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(root_, ec);
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
  old_ = get_env(name_);
  put_env(name_, value);
}

ScopedEnv::~ScopedEnv() { put_env(name_, old_); }

void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

}  // namespace aslt::fakes
