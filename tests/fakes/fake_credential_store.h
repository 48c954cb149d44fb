#pragma once
// An in-memory credential store; it can be told to fail its reads or its writes, to answer that its collection is
// locked, or to hold every call until the test lets it go (as behind an unlock prompt that nobody answers).
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "platform/credential_store.h"

namespace aslt::fakes {

class FakeCredentialStore : public CredentialStore {
 public:
  std::optional<std::string> key;           // what the store holds
  std::optional<std::string> fail_reads;    // reads fail with this message
  std::optional<std::string> fail_writes;   // writes and deletes fail with this message
  bool locked = false;                      // reads answer that the key stayed locked
  int reads = 0, writes = 0, deletes = 0;

  // While held, read_key (with the answer it found when called), write_key and delete_key wait, or with
  // `writes_too` false only read_key; peek_key answers at once, as memory does.
  void hold(bool writes_too = true);
  void release();
  int waiting();  // calls waiting now

  StoredKey read_key() override;
  StoredKey peek_key() override;
  Status write_key(const std::string& k) override;
  Status delete_key() override;

 private:
  void pass_gate(std::unique_lock<std::mutex>& l, bool is_write);
  StoredKey answer() const;

  std::mutex lock_;
  std::condition_variable released_;
  bool held_ = false;
  bool writes_held_ = false;
  int waiting_ = 0;
};

}  // namespace aslt::fakes
