#include "platform/session_key_store.h"

namespace aslt {

SessionKeyStore::SessionKeyStore(CredentialStore& store, std::chrono::milliseconds quiet_time)
    : store_(store), quiet_time_(quiet_time) {}

SessionKeyStore::~SessionKeyStore() {
  if (first_read_.joinable()) first_read_.join();
}

void SessionKeyStore::start(std::function<void()> then) {
  if (first_read_.joinable()) return;
  first_read_ = std::thread([this, then = std::move(then)] {
    (void)read_key();
    if (then) then();
  });
}

StoredKey SessionKeyStore::peek_key() {
  std::lock_guard<std::mutex> g(lock_);
  return kept_;
}

StoredKey SessionKeyStore::read_key() {
  std::unique_lock<std::mutex> l(lock_);
  if (reading_) {
    // Whoever waits for the same answer takes it, whatever it is: one prompt, not one per caller.
    read_ended_.wait(l, [&] { return !reading_; });
    return kept_;
  }
  if (kept_.answered()) return kept_;
  if (kept_.state != StoredKey::State::NotRead && Clock::now() - last_answer_ < quiet_time_) return kept_;
  return ask_store(l);
}

StoredKey SessionKeyStore::ask_store(std::unique_lock<std::mutex>& l) {
  reading_ = true;
  const uint64_t changes_before = changes_;
  l.unlock();
  StoredKey answer = store_.read_key();
  l.lock();
  // A key set or cleared while the store was being read is newer than what the read found.
  if (changes_ == changes_before) kept_ = std::move(answer);
  last_answer_ = Clock::now();
  reading_ = false;
  read_ended_.notify_all();
  return kept_;
}

void SessionKeyStore::keep_change(StoredKey key) {
  std::lock_guard<std::mutex> g(lock_);
  kept_ = std::move(key);
  ++changes_;
}

Status SessionKeyStore::write_key(const std::string& key) {
  Status stored = store_.write_key(key);
  if (stored.ok()) keep_change(StoredKey::found(key));
  return stored;
}

Status SessionKeyStore::delete_key() {
  Status deleted = store_.delete_key();
  if (deleted.ok()) keep_change(StoredKey::none());
  return deleted;
}

}  // namespace aslt
