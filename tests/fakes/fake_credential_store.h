#pragma once
// An in-memory credential store; it can be told to fail its reads or its writes.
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
  int writes = 0, deletes = 0;

  Result<std::optional<std::string>> read_key() override;
  Status write_key(const std::string& k) override;
  Status delete_key() override;

 private:
  std::mutex lock_;
};

}  // namespace aslt::fakes
