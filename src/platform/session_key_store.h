#pragma once
// The credential store as the program uses it: the key is read once, on a thread of its own, and kept in memory for
// the session; setting or clearing it updates the kept copy. The main thread only ever peeks at that copy, so a
// store that blocks (an unlock prompt, a Secret Service that does not answer) never stops the window from drawing.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/credential_store.h"

namespace aslt {

class SessionKeyStore : public CredentialStore {
 public:
  // How long an answer "locked" or "failed" stands before a read asks the store again: one refused unlock prompt
  // is not followed by another at once.
  static constexpr std::chrono::milliseconds kQuietTime{10000};

  explicit SessionKeyStore(CredentialStore& store, std::chrono::milliseconds quiet_time = kQuietTime);
  ~SessionKeyStore() override;  // waits for the first read's thread
  SessionKeyStore(const SessionKeyStore&) = delete;
  SessionKeyStore& operator=(const SessionKeyStore&) = delete;

  // Starts the first read on a thread of its own; `then` runs on that thread once the read ended.
  void start(std::function<void()> then = nullptr);

  // The kept copy: NotRead until the first read ended. Never waits.
  StoredKey peek_key() override;
  // Waits for a read under way and gives its outcome. Otherwise the kept key (or none) is the answer, and a store
  // last found locked or failing is asked again once the quiet time has passed.
  StoredKey read_key() override;
  // Passes the change to the store (waiting for it); the kept copy follows when the store took it.
  Status write_key(const std::string& key) override;
  Status delete_key() override;

 private:
  using Clock = std::chrono::steady_clock;

  // Asks the store with the lock released meanwhile; keeps the answer unless a change was made in between.
  StoredKey ask_store(std::unique_lock<std::mutex>& lock);
  void keep_change(StoredKey key);

  CredentialStore& store_;
  const std::chrono::milliseconds quiet_time_;
  std::mutex lock_;
  std::condition_variable read_ended_;
  StoredKey kept_;
  bool reading_ = false;
  uint64_t changes_ = 0;  // writes and deletes the store took
  Clock::time_point last_answer_{};
  std::thread first_read_;
};

}  // namespace aslt
