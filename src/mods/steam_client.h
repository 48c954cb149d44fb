#pragma once
// The helper process's side of the Steam client: starting it for the game, running its callbacks by hand, waiting
// for one answer with a time limit, and releasing it again.
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>

#include "platform/steam_api.h"

namespace aslt {

// The game's Steam application id, as the client library reads it from the environment.
inline constexpr const char* kSteamAppIdText = "2417736";

// Time as the poll loop sees it: real time in the program, a counter in tests.
class PollClock {
 public:
  virtual ~PollClock() = default;
  virtual std::chrono::milliseconds now() = 0;
  virtual void sleep(std::chrono::milliseconds duration) = 0;
};
PollClock& real_poll_clock();

// Where a completion handler leaves its answer for the poll loop, which takes it without waiting.
template <typename T>
class Mailbox {
 public:
  void send(T answer) { answers_.push_back(std::move(answer)); }
  std::optional<T> try_take() {
    if (answers_.empty()) return std::nullopt;
    T answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
  }

 private:
  std::deque<T> answers_;
};

inline constexpr std::chrono::milliseconds kPollInterval{50};
inline constexpr long kWaitLimitWholeSeconds = 10;  // given up once more whole seconds than this have passed

// Runs the callbacks, then looks for an answer, every 50 ms; nothing once the elapsed whole seconds exceed 10, so an
// answer at 10.9 s is still taken and none after 11 s is awaited.
template <typename T>
std::optional<T> poll_for_answer(const std::function<void()>& run_callbacks, Mailbox<T>& mailbox, PollClock& clock) {
  const std::chrono::milliseconds start = clock.now();
  for (;;) {
    run_callbacks();
    if (std::optional<T> answer = mailbox.try_take()) return answer;
    if (std::chrono::duration_cast<std::chrono::seconds>(clock.now() - start).count() > kWaitLimitWholeSeconds)
      return std::nullopt;
    clock.sleep(kPollInterval);
  }
}

// A completed call's result record (empty when the library could not hand it over) and whether the call failed on
// its way (an I/O failure).
using CallHandler = std::function<void(std::span<const unsigned char> record, bool io_failed)>;

// How the library's functions are found: dlopen in the program, a table of its own in a test.
using SteamLoader = std::function<Result<steam::SteamApi>()>;

// An initialised Steam client. When it goes, the library is shut down and then steam_appid.txt is removed from the
// working folder.
class SteamClient {
 public:
  SteamClient(steam::SteamApi api, void* ugc, steam::Pipe pipe, std::filesystem::path working_folder);
  ~SteamClient();
  SteamClient(const SteamClient&) = delete;
  SteamClient& operator=(const SteamClient&) = delete;

  const steam::SteamApi& api() const { return api_; }
  void* ugc() const { return ugc_; }

  // Hands the completion of this call to the handler, once.
  void on_completion(steam::CallHandle call, CallHandler handler);
  // One frame of the library's work, then every pending callback: completed calls go to their handlers, every
  // callback is freed after it was looked at.
  void run_callbacks();

 private:
  void complete(const steam::CallbackMessage& message);

  steam::SteamApi api_;
  void* ugc_;
  steam::Pipe pipe_;
  std::filesystem::path working_folder_;
  std::map<steam::CallHandle, CallHandler> handlers_;
};

// Sets SteamAppId and SteamGameId, loads the library, initialises it and switches it to manual dispatch. Nothing
// when any step fails: the library is then left alone and steam_appid.txt is kept.
std::unique_ptr<SteamClient> init_steam_client(const SteamLoader& load,
                                               const std::filesystem::path& working_folder = {});

// Removes steam_appid.txt from the folder (empty: the working folder) when it is a regular file holding our app id
// (white space around it allowed): another game's file is not ours to delete. Errors are ignored.
void remove_steam_appid_file(const std::filesystem::path& folder = {});

}  // namespace aslt
