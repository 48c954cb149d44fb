// The download registries on a fake clock, one job per key, and the limiter's sizes and replacements.
#include "nexus/download_registry.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "fakes/temp_home.h"

namespace aslt {
namespace {

using namespace std::chrono_literals;

const WallTime T = WallTime(std::chrono::seconds(1'700'000'000));

PendingRequest request(const std::string& key, const std::string& domain, uint64_t mod, WallTime created) {
  return PendingRequest{key, domain, mod, created};
}

TEST(PendingRequests, LiveForJustUnderFiveMinutesAndThroughAClockSetBack) {
  {
    PendingRequests list;
    list.add(request("/a", "d", 1, T), T);
    ASSERT_TRUE(list.take("d", 1, T + 299s + 999ms));
  }
  {
    PendingRequests list;
    list.add(request("/a", "d", 1, T), T);
    EXPECT_FALSE(list.take("d", 1, T + 300s));
  }
  {
    // The clock now reads earlier than the request was made: kept, also through a prune.
    PendingRequests list;
    list.add(request("/a", "d", 1, T), T);
    list.prune(T - 3600s);
    EXPECT_TRUE(list.take("d", 1, T - 3600s));
  }
}

TEST(PendingRequests, MatchingOrderAndOneRequestPerCopy) {
  PendingRequests list;
  list.add(request("/old", "ashenlattice", 7, T), T);
  list.add(request("/other-mod", "ashenlattice", 8, T + 1s), T + 1s);
  list.add(request("/new", "ashenlattice", 7, T + 2s), T + 2s);
  // The same copy asks again: one entry, the newer one, now after "/new".
  list.add(request("/old", "ashenlattice", 7, T + 3s), T + 3s);

  EXPECT_FALSE(list.take("ashenlattice", 9, T + 4s));
  EXPECT_FALSE(list.take("otherdomain", 7, T + 4s));
  std::optional<PendingRequest> first = list.take("AshenLattice", 7, T + 4s);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->instance_key, "/new");
  std::optional<PendingRequest> second = list.take("ashenlattice", 7, T + 4s);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->instance_key, "/old");
  EXPECT_EQ(second->created, T + 3s);
  EXPECT_FALSE(list.take("ashenlattice", 7, T + 4s));

  list.drop("/other-mod", T + 5s);
  EXPECT_FALSE(list.take("ashenlattice", 8, T + 5s));
}

TEST(ActiveDownloads, OneJobPerKeyAndEachRemovesOnlyItsOwnFlags) {
  ActiveDownloads active;
  SharedFlags first = active.add("/mod");
  ASSERT_TRUE(first);
  EXPECT_FALSE(active.add("/mod"));
  EXPECT_EQ(active.find("/mod"), first);
  EXPECT_FALSE(active.find("/unknown"));

  active.remove("/mod", std::make_shared<DownloadFlags>());  // another job's removal leaves these alone
  EXPECT_EQ(active.find("/mod"), first);
  active.remove("/mod", first);
  EXPECT_FALSE(active.find("/mod"));

  {
    DownloadFlagsClaim claim(active, "/mod");
    ASSERT_TRUE(claim.flags());
    DownloadFlagsClaim refused(active, "/mod");
    EXPECT_FALSE(refused.flags());
    EXPECT_EQ(active.find("/mod"), claim.flags());  // the refused claim removed nothing
  }
  EXPECT_FALSE(active.find("/mod"));
}

TEST(RetryJobs, TakenOnceAndReplaced) {
  RetryJobs jobs;
  jobs.remember("/mod", NxmLink{"d", 1, 2, "k1", std::nullopt});
  jobs.remember("/mod", NxmLink{"d", 1, 3, "k2", 99});
  std::optional<NxmLink> taken = jobs.take("/mod");
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->file_id, 3u);
  EXPECT_EQ(taken->key, "k2");
  EXPECT_FALSE(jobs.take("/mod"));
  jobs.remember("/mod", NxmLink{});
  jobs.forget("/mod");
  EXPECT_FALSE(jobs.take("/mod"));
}

TEST(DownloadLimiter, ALowerSizeLetsTheOldHoldersFinishAndGivesOneNewPermit) {
  DownloadLimiter limiter;
  std::shared_ptr<DownloadSemaphore> four = limiter.handle(4);
  EXPECT_EQ(limiter.handle(4), four);
  std::vector<DownloadPermit> running;
  for (int i = 0; i < 4; ++i) running.push_back(*take_download_permit(limiter.handle(4)));
  EXPECT_FALSE(four->try_acquire());

  // The setting drops to 1 while four run: a fifth job starts at once, a sixth waits for the fifth's permit.
  std::shared_ptr<DownloadSemaphore> one = limiter.handle(1);
  EXPECT_NE(one, four);
  std::optional<DownloadPermit> fifth = take_download_permit(limiter.handle(1));
  ASSERT_TRUE(fifth);
  auto sixth = std::async(std::launch::async, [&] { return take_download_permit(limiter.handle(1)).has_value(); });
  EXPECT_EQ(sixth.wait_for(300ms), std::future_status::timeout);
  running.clear();  // the four finish under the old semaphore: nothing for the new one
  EXPECT_EQ(sixth.wait_for(300ms), std::future_status::timeout);
  fifth.reset();
  EXPECT_EQ(sixth.wait_for(2s), std::future_status::ready);
  EXPECT_TRUE(sixth.get());
  EXPECT_TRUE(four->try_acquire());  // the old one got its permits back and lives on for its holders
}

TEST(DownloadLimiter, AWaitEndsWhenTheJobIsCancelled) {
  auto semaphore = std::make_shared<DownloadSemaphore>(1);
  std::optional<DownloadPermit> held = take_download_permit(semaphore);
  DownloadFlags flags;
  auto waiting = std::async(std::launch::async, [&] { return take_download_permit(semaphore, &flags).has_value(); });
  EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout);
  auto cancelled_at = std::chrono::steady_clock::now();
  flags.cancel = true;
  EXPECT_FALSE(waiting.get());
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, 400ms);
}

TEST(DownloadLimiter, SizedByTheSettingsReadAtEachJob) {
  fakes::TempHome home;
  const std::filesystem::path config = home.data_home() / "ASLTModManager" / "config.json";
  CommandContext ctx;
  struct Case {
    const char* file;
    unsigned size;
  };
  const Case cases[] = {
      {R"({"gamePath": null})", 2},
      {R"({"gamePath": null, "nexusMaxConcurrentDownloads": 0})", 1},
      {R"({"gamePath": null, "nexusMaxConcurrentDownloads": 3})", 3},
      {R"({"gamePath": null, "nexusMaxConcurrentDownloads": 20})", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    fakes::write_text(config, c.file);
    EXPECT_EQ(download_limiter(ctx)->size(), c.size);
  }
}

}  // namespace
}  // namespace aslt
