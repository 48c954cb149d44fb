// Every command in the table must match the page's contract: its name, thread kind and argument keys and kinds.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "main/command_table.h"

namespace aslt {
namespace {

struct Expected {
  CommandKind kind;
  std::vector<std::pair<std::string, ArgKind>> args;  // implicit ones with an empty key
};

constexpr auto S = CommandKind::Sync;
constexpr auto A = CommandKind::Async;
const std::pair<std::string, ArgKind> kState{"", ArgKind::State};
const std::pair<std::string, ArgKind> kApp{"", ArgKind::App};
const std::pair<std::string, ArgKind> kWindow{"", ArgKind::Window};
std::pair<std::string, ArgKind> text(const char* k) { return {k, ArgKind::Text}; }
std::pair<std::string, ArgKind> opt(const char* k) { return {k, ArgKind::OptText}; }
std::pair<std::string, ArgKind> u64(const char* k) { return {k, ArgKind::U64}; }
std::pair<std::string, ArgKind> rec(const char* k) { return {k, ArgKind::Record}; }
std::pair<std::string, ArgKind> any(const char* k) { return {k, ArgKind::AnyJson}; }

const std::map<std::string, Expected>& contract() {
  static const std::map<std::string, Expected> table = {
      {"app_init", {S, {kState}}},
      {"app_select_game_path", {A, {kApp, kState}}},
      {"config_get_nexus", {S, {}}},
      {"config_set_nexus_key", {S, {text("key")}}},
      {"config_set_nexus_domain", {S, {text("domain")}}},
      {"config_set_nexus_max_concurrent_downloads", {S, {{"value", ArgKind::U8}}}},
      {"config_get_language", {S, {}}},
      {"config_set_language", {S, {opt("language")}}},
      {"get_system_locale", {S, {}}},
      {"nexus_validate_key", {A, {}}},
      {"nexus_bind_mod", {A, {kState, text("instanceKey"), u64("modId"), opt("domain")}}},
      {"nexus_unbind_mod", {S, {kState, text("instanceKey")}}},
      {"nexus_refresh_one", {A, {kState, text("instanceKey")}}},
      {"nexus_refresh_all", {A, {kApp, kState}}},
      {"nexus_search", {A, {text("query")}}},
      {"nexus_auto_bind", {A, {kState, text("instanceKey")}}},
      {"nexus_list_files", {A, {u64("modId"), opt("domain")}}},
      {"nexus_request_update", {A, {kApp, kState, text("instanceKey")}}},
      {"nexus_list_updatable", {S, {kState}}},
      {"nexus_cancel_pending", {S, {text("instanceKey")}}},
      {"nexus_pause_download", {S, {text("instanceKey")}}},
      {"nexus_resume_download", {S, {text("instanceKey")}}},
      {"nexus_cancel_download", {S, {text("instanceKey")}}},
      {"nexus_check_nxm_registration", {S, {kApp}}},
      {"nexus_reregister_nxm", {S, {kApp}}},
      {"nexus_dispatch_nxm", {S, {kApp, text("url")}}},
      {"nexus_retry_download", {S, {kApp, text("instanceKey")}}},
      {"window_minimize", {S, {kWindow}}},
      {"window_maximize", {S, {kWindow}}},
      {"window_close", {S, {kWindow}}},
      {"mods_scan", {S, {kState}}},
      {"fetch_workshop_details", {A, {text("workshopId")}}},
      {"mods_migrate_legacy_nexus_sidecars", {S, {kState}}},
      {"mods_scan_unmanaged", {S, {kState}}},
      {"mods_adopt_unmanaged", {S, {kState, rec("entry")}}},
      {"mods_toggle", {S, {kState, rec("modInfo")}}},
      {"mods_uninstall", {S, {kState, rec("modInfo")}}},
      {"mods_install", {A, {kApp, kState}}},
      {"mods_install_drop", {S, {kState, {"filePaths", ArgKind::TextList}}}},
      {"mods_backup", {A, {kApp, kState}}},
      {"mods_restore", {A, {kApp, kState}}},
      {"mods_set_cover", {A, {kApp, kState, rec("modInfo")}}},
      {"mods_clear_cover", {S, {kState, rec("modInfo")}}},
      {"shell_open_mods_dir", {S, {kState}}},
      {"shell_open_game_dir", {S, {kState}}},
      {"shell_open_logs_dir", {S, {}}},
      {"shell_open_saves_dir", {S, {}}},
      {"shell_open_url", {S, {text("url")}}},
      {"shell_open_path", {S, {text("path")}}},
      {"game_launch", {S, {kState}}},
      {"game_get_state", {S, {kState}}},
      {"game_get_version", {S, {}}},
      {"game_analyze_crash", {S, {}}},
      {"logs_get_latest", {S, {}}},
      {"logs_read", {S, {text("fileName")}}},
      {"profiles_load", {S, {}}},
      {"profiles_save", {S, {any("profiles")}}},
      {"translate_text", {A, {text("text"), opt("targetLang")}}},
      {"translations_load", {S, {}}},
      {"translations_save", {S, {any("data")}}},
      {"saves_scan", {S, {}}},
      {"saves_export", {A, {kApp, rec("opts")}}},
      {"saves_import", {A, {kApp, rec("opts")}}},
      {"saves_delete_backup", {S, {text("backupPath")}}},
  };
  return table;
}

TEST(CommandTable, ContractHasAllSixtyFourCommands) {
  size_t sync = 0;
  for (const auto& [name, e] : contract()) sync += e.kind == S;
  EXPECT_EQ(contract().size(), 64u);
  EXPECT_EQ(sync, 47u);
}

TEST(CommandTable, EveryCommandPresentMatchesTheContract) {
  std::set<std::string> seen;
  for (const Command& c : command_table()) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(seen.insert(c.name).second) << "listed twice";
    auto it = contract().find(c.name);
    ASSERT_NE(it, contract().end()) << "not a command of the page's contract";
    EXPECT_EQ(c.kind == S, it->second.kind == S);
    ASSERT_EQ(c.args.size(), it->second.args.size());
    for (size_t i = 0; i < c.args.size(); ++i) {
      EXPECT_EQ(c.args[i].key, it->second.args[i].first);
      EXPECT_EQ(static_cast<int>(c.args[i].kind), static_cast<int>(it->second.args[i].second));
      if (c.args[i].kind == ArgKind::Record) EXPECT_TRUE(c.args[i].parse_record) << c.args[i].key;
    }
    EXPECT_TRUE(c.body);
  }
}

}  // namespace
}  // namespace aslt
