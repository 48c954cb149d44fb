/*
 * Turns a page call into exactly one reply. invoke_handler finds the command by name, and run_call
 * takes its arguments and runs its body, either on the calling thread or on a worker with a copy
 * of the context. take_args walks the command's specs in order and stores each JSON value as the
 * std::any type the Args accessors cast back to. It stops at the first failure. Exceptions go to
 * internal_fault rather than becoming rejections.
 */
#include "lib/dispatcher.h"

#include <exception>

#include "lib/args.h"
#include "lib/worker_pool.h"
#include "util/fault.h"
#include "util/utf8.h"

namespace aslt {
namespace {

Result<std::any> take_text(const json& v) {
  if (!v.is_string()) return make_error(invalid_type_text(v, "a string"));
  return std::any(v.get<std::string>());
}

template <typename T>
Result<std::any> take_unsigned(const json& v, uint64_t max, const std::string& name) {
  // The JSON value may hold an integer as unsigned or signed, so both are checked. For example,
  // 300 for u8 gives "invalid value: integer `300`, expected u8", and -1 is caught in the signed
  // branch.
  if (v.is_number_unsigned()) {
    uint64_t n = v.get<uint64_t>();
    if (n > max) return make_error(invalid_value_text("integer `" + std::to_string(n) + "`", name));
    return std::any(static_cast<T>(n));
  }
  if (v.is_number_integer()) {
    int64_t n = v.get<int64_t>();
    if (n < 0 || static_cast<uint64_t>(n) > max)
      return make_error(invalid_value_text("integer `" + std::to_string(n) + "`", name));
    return std::any(static_cast<T>(n));
  }
  // Floats, strings and every other kind are rejected as the wrong type, so 1.0 is not accepted as
  // an integer.
  return make_error(invalid_type_text(v, name));
}

}  // namespace

Result<Args> take_args(const Command& command, const json& args, const CommandContext& ctx) {
  Args out;
  const json empty = json::object();
  // A payload that is not an object is treated as empty, so required keys then report as missing
  // rather than as a type error.
  const json& obj = args.is_object() ? args : empty;
  for (const ArgSpec& spec : command.args) {
    switch (spec.kind) {
      // Implicit kinds read nothing from the JSON and store nothing in Args; State only checks
      // that a state was registered.
      case ArgKind::State:
        if (ctx.state == nullptr)
          return make_error("state not managed for field `state` on command `" + command.name +
                            "`. You must call `.manage()` before using this command");
        continue;
      case ArgKind::App:
      case ArgKind::Window:
        continue;
      default:
        break;
    }
    auto it = obj.find(spec.key);
    bool missing = it == obj.end();
    if (missing && spec.kind == ArgKind::OptText) {
      out.set(spec.key, std::optional<std::string>());
      continue;
    }
    if (missing)
      return make_error(invalid_arg_text(spec.key, command.name,
                                         "command " + command.name + " missing required key " + spec.key));
    const json& v = *it;
    // Starts as an error, so a kind with no case below ends as a rejection with an empty detail
    // instead of an empty value.
    Result<std::any> taken = make_error("");
    switch (spec.kind) {
      case ArgKind::Text: taken = take_text(v); break;
      case ArgKind::OptText:
        if (v.is_null()) taken = std::any(std::optional<std::string>());
        else if (v.is_string()) taken = std::any(std::optional<std::string>(v.get<std::string>()));
        else taken = make_error(invalid_type_text(v, "a string"));
        break;
      case ArgKind::U8: taken = take_unsigned<uint8_t>(v, 255, "u8"); break;
      case ArgKind::U64: taken = take_unsigned<uint64_t>(v, UINT64_MAX, "u64"); break;
      case ArgKind::TextList: {
        if (!v.is_array()) { taken = make_error(invalid_type_text(v, "a sequence")); break; }
        std::vector<std::string> list;
        list.reserve(v.size());
        bool bad = false;
        for (const json& e : v) {
          // The first element that is not a string rejects the whole list with that element's own
          // description; a 5 gives "invalid type: integer `5`, expected a string".
          if (!e.is_string()) { taken = make_error(invalid_type_text(e, "a string")); bad = true; break; }
          list.push_back(e.get<std::string>());
        }
        if (!bad) taken = std::any(std::move(list));
        break;
      }
      case ArgKind::AnyJson: taken = std::any(v); break;
      case ArgKind::Record: {
        if (!spec.parse_record) internal_fault("record argument without a parser: " + spec.key);
        Result<std::any> rec = spec.parse_record(v, spec.key, command.name);
        // A record parser's error is already the full invalid-args text, so it is returned as it
        // is instead of being wrapped a second time below.
        if (!rec.ok()) return rec;
        taken = std::move(rec);
        break;
      }
      default: break;
    }
    if (!taken.ok()) return make_error(invalid_arg_text(spec.key, command.name, taken.error()));
    out.set(spec.key, std::move(taken.value()));
  }
  return out;
}

Dispatcher::Dispatcher(const std::vector<Command>& table, CommandContext ctx) : table_(table), ctx_(ctx) {}

std::string Dispatcher::not_found_text(const std::string& name) { return "Command " + excerpt(name) + " not found"; }

namespace {

void run_call(const Command& command, const json& args, CommandContext ctx, const ReplyFn& reply) {
  try {
    Result<Args> taken = take_args(command, args, ctx);
    if (!taken.ok()) {
      reply(Reply::reject_text(taken.error()));
      return;
    }
    // reply is called once, with either the rejection or the body's result. An exception from the
    // body or from reply goes to internal_fault instead.
    reply(command.body(ctx, taken.value()));
  } catch (const std::exception& e) {
    internal_fault("command " + command.name + ": " + e.what());
  } catch (...) {
    internal_fault("command " + command.name + ": unknown exception");
  }
}

}  // namespace

bool Dispatcher::invoke_handler(Call call, ReplyFn reply) {
  const Command* command = nullptr;
  for (const Command& c : table_) {
    // A linear search; if two entries share a name, the first in table order wins.
    if (c.name == call.name) { command = &c; break; }
  }
  if (command == nullptr) return false;
  if (command->kind == CommandKind::Sync) {
    run_call(*command, call.args, ctx_, reply);
  } else {
    // The worker gets its own copy of the context and owns the moved arguments and reply. The
    // command pointer points into the table, which the Dispatcher holds only by reference.
    CommandContext ctx = ctx_;
    run_on_worker([command, args = std::move(call.args), ctx, reply = std::move(reply)] {
      run_call(*command, args, ctx, reply);
    });
  }
  return true;
}

Reply unit_result_reply(const Status& outcome) {
  if (outcome.ok()) return Reply::ok(nullptr);
  return Reply::reject_text(outcome.error());
}

Reply json_result_reply(Result<ojson> outcome) {
  if (outcome.ok()) return Reply::ok(std::move(outcome.value()));
  return Reply::reject_text(outcome.error());
}

}  // namespace aslt
