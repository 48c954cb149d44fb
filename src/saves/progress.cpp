#include "saves/progress.h"

#include <array>
#include <utility>

#include "util/json_fields.h"

namespace aslt {
namespace {

// The same names as the page's zh-CN table under save.char.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kCharacters{{
    {"CHARACTER.WARDEN", "守望者"},
    {"CHARACTER.SHADE", "暗影"},
    {"CHARACTER.MONARCH", "君主"},
    {"CHARACTER.BONECALLER", "唤骨者"},
    {"CHARACTER.AUTOMATON", "机偶"},
    {"CHARACTER.ORACLE", "先知"},
}};

// A non-negative integer member, 0 otherwise.
uint64_t count_of(const json& obj, const char* key) { return json_member(obj, key, json_u64<json>).value_or(0); }

// The length of an array member, 0 otherwise.
uint64_t length_of(const json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_array() ? it->size() : 0;
}

}  // namespace

std::string character_name(std::string_view id) {
  for (const auto& [known, name] : kCharacters)
    if (id == known) return std::string(name);
  size_t dot = id.rfind('.');
  return std::string(dot == std::string_view::npos ? id : id.substr(dot + 1));
}

ProgressSummary progress_summary(const json& progress) {
  ProgressSummary s;
  if (!progress.is_object()) return s;
  s.total_playtime = count_of(progress, "total_playtime");
  s.floors_climbed = count_of(progress, "floors_climbed");
  s.current_score = count_of(progress, "current_score");
  s.total_unlocks = count_of(progress, "total_unlocks");
  s.discovered_cards = length_of(progress, "discovered_cards");
  s.discovered_relics = length_of(progress, "discovered_relics");
  s.epochs = length_of(progress, "epochs");
  s.unique_id = json_member(progress, "unique_id", json_text<json>).value_or("");
  auto stats = progress.find("character_stats");
  if (stats == progress.end() || !stats->is_array()) return s;
  for (const json& e : *stats) {
    std::optional<std::string> id = json_member(e, "id", json_text<json>);
    if (!id) continue;
    CharacterStat c;
    c.wins = count_of(e, "total_wins");
    c.losses = count_of(e, "total_losses");
    if (c.wins == 0 && c.losses == 0) continue;
    c.name = character_name(*id);
    c.id = std::move(*id);
    c.max_ascension = count_of(e, "max_ascension");
    c.playtime = count_of(e, "playtime");
    c.best_streak = count_of(e, "best_win_streak");
    s.characters.push_back(std::move(c));
  }
  return s;
}

}  // namespace aslt
