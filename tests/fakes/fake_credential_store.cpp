#include "fakes/fake_credential_store.h"

namespace aslt::fakes {

Result<std::optional<std::string>> FakeCredentialStore::read_key() {
  std::lock_guard<std::mutex> g(lock_);
  if (fail_reads) return make_error(*fail_reads);
  return key;
}

Status FakeCredentialStore::write_key(const std::string& k) {
  std::lock_guard<std::mutex> g(lock_);
  if (fail_writes) return make_error(*fail_writes);
  ++writes;
  key = k;
  return {};
}

Status FakeCredentialStore::delete_key() {
  std::lock_guard<std::mutex> g(lock_);
  if (fail_writes) return make_error(*fail_writes);
  ++deletes;
  key.reset();
  return {};
}

}  // namespace aslt::fakes
