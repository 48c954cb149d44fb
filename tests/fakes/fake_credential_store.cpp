/*
 * Every call takes the one mutex; read_key counts the read and computes its answer before passing
 * the gate, so a held read later returns what the store held when it was called, while write_key
 * and delete_key wait first and only then fail or change the key. release wakes every waiter, and
 * waiting reports how many sit in the gate now.
 */
#include "fakes/fake_credential_store.h"

namespace aslt::fakes {

void FakeCredentialStore::hold(bool writes_too) {
  std::lock_guard<std::mutex> g(lock_);
  held_ = true;
  writes_held_ = writes_too;
}

void FakeCredentialStore::release() {
  std::lock_guard<std::mutex> g(lock_);
  held_ = false;
  released_.notify_all();
}

int FakeCredentialStore::waiting() {
  std::lock_guard<std::mutex> g(lock_);
  return waiting_;
}

void FakeCredentialStore::pass_gate(std::unique_lock<std::mutex>& l, bool is_write) {
  // Writes pass freely when only reads are held; release leaves writes_held_ as it is, since held_
  // alone opens the gate.
  if (!held_ || (is_write && !writes_held_)) return;
  ++waiting_;
  // The predicate is rechecked after each wakeup, so a hold called again before the waiter runs
  // keeps it waiting.
  released_.wait(l, [&] { return !held_; });
  --waiting_;
}

StoredKey FakeCredentialStore::answer() const {
  if (fail_reads) return StoredKey::failed(*fail_reads);
  if (locked) return StoredKey::locked("the collection is locked");
  return key ? StoredKey::found(*key) : StoredKey::none();
}

StoredKey FakeCredentialStore::read_key() {
  std::unique_lock<std::mutex> l(lock_);
  ++reads;
  StoredKey found = answer();
  pass_gate(l, false);
  return found;
}

StoredKey FakeCredentialStore::peek_key() {
  std::lock_guard<std::mutex> g(lock_);
  return answer();
}

Status FakeCredentialStore::write_key(const std::string& k) {
  std::unique_lock<std::mutex> l(lock_);
  pass_gate(l, true);
  if (fail_writes) return make_error(*fail_writes);
  ++writes;
  key = k;
  return {};
}

Status FakeCredentialStore::delete_key() {
  std::unique_lock<std::mutex> l(lock_);
  pass_gate(l, true);
  if (fail_writes) return make_error(*fail_writes);
  ++deletes;
  key.reset();
  return {};
}

}  // namespace aslt::fakes
