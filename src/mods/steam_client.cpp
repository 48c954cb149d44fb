#include "mods/steam_client.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "util/utf8.h"

namespace aslt {
namespace {

class RealClock : public PollClock {
 public:
  std::chrono::milliseconds now() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  }
  void sleep(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

// No result record of the calls we make comes near this; a larger size is not trusted.
constexpr uint32_t kMaxResultRecord = 64 * 1024;

// Reads at most `limit` bytes of a regular file, not through a link; nothing when it is anything else or larger.
std::optional<std::string> read_small_regular_file(const std::filesystem::path& path, size_t limit) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st{};
  std::optional<std::string> text;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) <= limit) {
    std::string bytes(limit + 1, '\0');
    ssize_t n = read(fd, bytes.data(), bytes.size());
    if (n >= 0 && static_cast<size_t>(n) <= limit) text = bytes.substr(0, static_cast<size_t>(n));
  }
  close(fd);
  return text;
}

}  // namespace

PollClock& real_poll_clock() {
  static RealClock clock;
  return clock;
}

SteamClient::SteamClient(steam::SteamApi api, void* ugc, steam::Pipe pipe, std::filesystem::path working_folder)
    : api_(api), ugc_(ugc), pipe_(pipe), working_folder_(std::move(working_folder)) {}

SteamClient::~SteamClient() {
  api_.shutdown();
  remove_steam_appid_file(working_folder_);
}

void SteamClient::on_completion(steam::CallHandle call, CallHandler handler) { handlers_[call] = std::move(handler); }

void SteamClient::run_callbacks() {
  api_.run_frame(pipe_);
  steam::CallbackMessage message{};
  while (api_.next_callback(pipe_, &message)) {
    complete(message);
    api_.free_last_callback(pipe_);
    message = {};
  }
}

void SteamClient::complete(const steam::CallbackMessage& message) {
  if (message.callback_id != steam::kCallCompletedCallback || !message.param || message.param_size < 0 ||
      static_cast<size_t>(message.param_size) < sizeof(steam::CallCompleted))
    return;
  steam::CallCompleted done;
  std::memcpy(&done, message.param, sizeof done);
  auto found = handlers_.find(done.call);
  if (found == handlers_.end()) return;
  CallHandler handler = std::move(found->second);
  handlers_.erase(found);
  if (done.result_size == 0 || done.result_size > kMaxResultRecord) {
    handler({}, true);
    return;
  }
  std::vector<unsigned char> record(done.result_size);
  bool io_failed = false;
  bool fetched = api_.call_result(pipe_, done.call, record.data(), static_cast<int>(record.size()),
                                  done.result_callback_id, &io_failed);
  // A result the library cannot hand over counts as a call that failed on its way.
  if (!fetched) handler({}, true);
  else handler(record, io_failed);
}

std::unique_ptr<SteamClient> init_steam_client(const SteamLoader& load, const std::filesystem::path& working_folder) {
  // The library reads the app id from the environment when it loads and when it initialises.
  setenv("SteamAppId", kSteamAppIdText, 1);
  setenv("SteamGameId", kSteamAppIdText, 1);
  Result<steam::SteamApi> api = load();
  if (!api) return nullptr;
  char error_message[steam::kInitErrorSize] = {};
  if (api->init_flat(error_message) != 0) return nullptr;
  api->manual_dispatch_init();
  // From here on the client is initialised, so every way out shuts it down.
  void* ugc = api->ugc();
  auto client = std::make_unique<SteamClient>(*api, ugc, api->get_pipe(), working_folder);
  return client;
}

void remove_steam_appid_file(const std::filesystem::path& folder) {
  std::filesystem::path file = folder / "steam_appid.txt";
  std::optional<std::string> text = read_small_regular_file(file, 64);
  if (!text || trim_unicode(*text) != kSteamAppIdText) return;
  std::error_code ec;
  std::filesystem::remove(file, ec);
}

}  // namespace aslt
