// The key kept for the session: one read off the calling thread, shared by whoever waits for it, asked again only
// when the store was locked or failing, and following the changes the store took.
#include "platform/session_key_store.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "fakes/fake_credential_store.h"

namespace aslt {
namespace {

using namespace std::chrono_literals;
using fakes::FakeCredentialStore;
using State = StoredKey::State;

// read_key on a thread of its own.
std::future<StoredKey> read_on_a_worker(SessionKeyStore& keys) {
  return std::async(std::launch::async, [&keys] { return keys.read_key(); });
}

// Waits until `n` calls wait at the store.
void until_waiting(FakeCredentialStore& store, int n) {
  for (int i = 0; i < 500 && store.waiting() < n; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(store.waiting(), n);
}

TEST(SessionKeyStore, OneReadOffTheCallingThreadIsSharedAndKept) {
  FakeCredentialStore store;
  store.key = "stored-key";
  store.hold();  // the store does not answer yet, as behind an unlock prompt
  SessionKeyStore keys(store);
  keys.start();
  until_waiting(store, 1);
  EXPECT_EQ(keys.peek_key().state, State::NotRead);  // answers at once
  std::future<StoredKey> first = read_on_a_worker(keys), second = read_on_a_worker(keys);
  EXPECT_EQ(first.wait_for(100ms), std::future_status::timeout);  // workers wait for the read under way
  store.release();
  EXPECT_EQ(first.get().key, "stored-key");
  EXPECT_EQ(second.get().key, "stored-key");
  EXPECT_EQ(keys.peek_key().key, "stored-key");
  EXPECT_EQ(keys.read_key().key, "stored-key");
  EXPECT_EQ(store.reads, 1);  // one prompt, not one per caller
}

TEST(SessionKeyStore, ALockedOrFailingStoreIsAskedAgainOnlyAfterTheQuietTime) {
  FakeCredentialStore store;
  store.locked = true;
  SessionKeyStore keys(store, 300ms);
  keys.start();
  EXPECT_EQ(read_on_a_worker(keys).get().state, State::Locked);
  EXPECT_EQ(keys.read_key().state, State::Locked);  // a refused prompt is not followed by another at once
  EXPECT_EQ(store.reads, 1);
  std::this_thread::sleep_for(350ms);
  store.locked = false;
  store.fail_reads = "no session bus";
  StoredKey failed = keys.read_key();
  EXPECT_EQ(failed.state, State::Failed);
  EXPECT_EQ(failed.error, "no session bus");
  std::this_thread::sleep_for(350ms);
  store.fail_reads.reset();
  store.key = "unlocked-key";
  EXPECT_EQ(keys.read_key().key, "unlocked-key");
  EXPECT_EQ(store.reads, 3);
}

TEST(SessionKeyStore, ChangesTheStoreTookWinOverAnOlderRead) {
  FakeCredentialStore store;
  store.key = "old-key";
  store.hold(/*writes_too=*/false);  // the first read has found "old-key" but its answer is still on the way
  SessionKeyStore keys(store);
  keys.start();
  until_waiting(store, 1);
  ASSERT_TRUE(keys.write_key("new-key").ok());
  EXPECT_EQ(keys.peek_key().key, "new-key");
  store.release();
  EXPECT_EQ(read_on_a_worker(keys).get().key, "new-key");
  ASSERT_TRUE(keys.delete_key().ok());
  EXPECT_EQ(keys.peek_key().state, State::None);
  // A change the store refused changes nothing.
  store.fail_writes = "prompt dismissed";
  EXPECT_FALSE(keys.write_key("other").ok());
  EXPECT_EQ(keys.peek_key().state, State::None);
  EXPECT_EQ(store.reads, 1);
}

}  // namespace
}  // namespace aslt
