// Every command in the table must match the page's contract: its name, thread kind and argument keys and kinds.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>

#include "main/command_table.h"
#include "util/files.h"
#include "util/json.h"

namespace aslt {
namespace {

struct Expected {
  CommandKind kind;
  std::vector<std::pair<std::string, ArgKind>> args;  // implicit ones with an empty key
};

constexpr auto S = CommandKind::Sync;

ArgKind arg_kind(const std::string& name) {
  static const std::map<std::string, ArgKind> kinds = {
      {"state", ArgKind::State}, {"app", ArgKind::App},         {"window", ArgKind::Window},
      {"text", ArgKind::Text},   {"optText", ArgKind::OptText}, {"u8", ArgKind::U8},
      {"u64", ArgKind::U64},     {"textList", ArgKind::TextList}, {"anyJson", ArgKind::AnyJson},
      {"record", ArgKind::Record},
  };
  auto it = kinds.find(name);
  if (it == kinds.end()) ADD_FAILURE() << "unknown argument kind " << name;
  return it == kinds.end() ? ArgKind::AnyJson : it->second;
}

// The page's contract, as both sides' tests read it.
const std::map<std::string, Expected>& contract() {
  static const std::map<std::string, Expected> table = [] {
    std::map<std::string, Expected> out;
    std::optional<std::string> text = read_file(std::string(ASLT_SOURCE_DIR) + "/contract/commands.json");
    if (!text) ADD_FAILURE() << "contract/commands.json cannot be read";
    std::optional<json> doc = parse_json(text.value_or(""));
    if (!doc || !doc->contains("commands")) {
      ADD_FAILURE() << "contract/commands.json holds no command list";
      return out;
    }
    for (const json& c : (*doc)["commands"]) {
      Expected e{c.at("kind") == "sync" ? CommandKind::Sync : CommandKind::Async, {}};
      for (const json& a : c.at("args")) e.args.emplace_back(a.at("key"), arg_kind(a.at("kind")));
      if (!out.emplace(c.at("name"), std::move(e)).second) ADD_FAILURE() << "listed twice: " << c.at("name");
    }
    return out;
  }();
  return table;
}

TEST(CommandTable, ContractHasAllSixtyFourCommands) {
  size_t sync = 0;
  for (const auto& [name, e] : contract()) sync += e.kind == S;
  EXPECT_EQ(contract().size(), 64u);
  // saves_scan runs on a worker (a save can be anyone's), and so does mods_install_drop (an install can wait for an
  // update in progress)
  EXPECT_EQ(sync, 44u);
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
      if (c.args[i].kind == ArgKind::Record) {
        EXPECT_TRUE(c.args[i].parse_record) << c.args[i].key;
      }
    }
    EXPECT_TRUE(c.body);
  }
}

}  // namespace
}  // namespace aslt
