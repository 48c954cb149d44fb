#pragma once
// A temporary home folder for one test: HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_CACHE_HOME point into it while
// the object lives, and the folder is removed afterwards.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace aslt::fakes {

class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& home() const { return home_; }
  std::filesystem::path data_home() const { return home_ / ".local" / "share"; }

 private:
  std::filesystem::path root_;
  std::filesystem::path home_;
  std::map<std::string, std::optional<std::string>> saved_;
};

// Sets (or, for nothing, unsets) an environment variable for one scope and puts the old value back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Writes a file, creating its folders.
void write_text(const std::filesystem::path& path, const std::string& text);

}  // namespace aslt::fakes
