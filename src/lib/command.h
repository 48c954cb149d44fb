#pragma once
// What a command is: its name, whether it runs on the main thread or a worker, the arguments it takes, and a body
// that turns those arguments into a reply. Areas declare their commands next to their bodies; the composition root
// (main/command_table.h) lists the areas, and the dispatcher (dispatcher.h) matches calls against that table.
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lib/app_state.h"
#include "util/json.h"
#include "util/result.h"

namespace aslt {

struct Platform;  // platform/platform.h

enum class CommandKind { Sync, Async };

enum class ArgKind {
  State,     // the shared AppState (not sent by the page)
  App,       // the application handle (not sent)
  Window,    // the calling window (not sent)
  Text,
  OptText,
  U8,
  U64,
  TextList,
  AnyJson,
  Record,
};

// Parses a record argument (the JSON value under its key); the error text is the whole rejection.
using RecordParser = std::function<Result<std::any>(const json& value, const std::string& key,
                                                    const std::string& command)>;

struct ArgSpec {
  std::string key;  // camelCase JSON key; empty for the implicit kinds
  ArgKind kind;
  RecordParser parse_record = nullptr;
};

// The arguments of one call after they were taken and checked.
class Args {
 public:
  void set(const std::string& key, std::any value) { values_[key] = std::move(value); }

  const std::string& text(const std::string& key) const { return get<std::string>(key); }
  const std::optional<std::string>& opt_text(const std::string& key) const {
    return get<std::optional<std::string>>(key);
  }
  uint8_t u8(const std::string& key) const { return get<uint8_t>(key); }
  uint64_t u64(const std::string& key) const { return get<uint64_t>(key); }
  const std::vector<std::string>& texts(const std::string& key) const { return get<std::vector<std::string>>(key); }
  const json& value(const std::string& key) const { return get<json>(key); }
  template <typename T>
  const T& record(const std::string& key) const { return get<T>(key); }

 private:
  template <typename T>
  const T& get(const std::string& key) const { return std::any_cast<const T&>(values_.at(key)); }
  std::map<std::string, std::any> values_;
};

// The outcome of a call: a resolved JSON value or a rejection with a JSON value.
struct Reply {
  bool resolved = true;
  ojson value;

  static Reply ok(ojson v = nullptr) { return Reply{true, std::move(v)}; }
  static Reply reject(ojson v) { return Reply{false, std::move(v)}; }
  static Reply reject_text(const std::string& message) { return Reply{false, ojson(message)}; }
};

// Done (null) or the error text as a JSON string.
Reply unit_result_reply(const Status& outcome);
// The value, or the error text as a JSON string.
Reply json_result_reply(Result<ojson> outcome);

// Sends events to the page; safe to call from any thread.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(const std::string& event, const ojson& payload) = 0;
};

// The calling window; every call comes from "main".
class WindowHandle {
 public:
  virtual ~WindowHandle() = default;
  virtual std::string label() const { return "main"; }
  virtual void minimize() = 0;
  virtual void toggle_maximize() = 0;
  virtual void close() = 0;
  virtual void show_and_focus() = 0;
};

// What a command body receives besides its arguments.
struct CommandContext {
  AppState* state = nullptr;  // null only when no state was registered
  Platform* platform = nullptr;
  EventSink* events = nullptr;
  WindowHandle* window = nullptr;
};

using CommandBody = std::function<Reply(CommandContext& ctx, const Args& args)>;

struct Command {
  std::string name;
  CommandKind kind;
  std::vector<ArgSpec> args;
  CommandBody body;
};

// Adds an area's commands to a table.
inline void append_commands(std::vector<Command>& table, std::vector<Command> more) {
  for (Command& c : more) table.push_back(std::move(c));
}

}  // namespace aslt
