// The events of the Nexus Mods work: names and payloads as the page reads them.
#include <gtest/gtest.h>

#include "fakes/fake_platform.h"
#include "nexus/events.h"

namespace aslt {
namespace {

TEST(NexusEvents, NamesAndPayloads) {
  // UINT64_MAX shows that ids and totals are written as full unsigned 64-bit numbers
  // (18446744073709551615 in the dumps below), not wrapped to a negative value or turned into a
  // float.
  const uint64_t big = UINT64_MAX;  // numbers are unsigned, up to 64 bits
  // Each case pairs an event built by its helper with the exact name and the exact compact JSON it
  // must carry. Comparing whole strings checks key order and which keys appear: a missing mod name
  // still writes "name":null in progress_event, but fresh_install_waiting_event leaves "name" out.
  // A download_done_event with no total reports total equal to downloaded, 10.
  const struct {
    NexusEvent event;
    const char* name;
    const char* payload;
  } cases[] = {
      {progress_event(1, 3, "/g/mods/A", std::string("A")), "nexus://progress",
       R"({"current":1,"total":3,"instanceKey":"/g/mods/A","name":"A"})"},
      {progress_event(2, 3, "/g/mods/B", std::nullopt), "nexus://progress",
       R"({"current":2,"total":3,"instanceKey":"/g/mods/B","name":null})"},
      {progress_done_event(0), "nexus://progress-done", "0"},
      {update_waiting_event("k", WaitingStage::Downloading), "nexus://update-waiting",
       R"({"instanceKey":"k","stage":"downloading"})"},
      {update_waiting_event("k", WaitingStage::Extracting), "nexus://update-waiting",
       R"({"instanceKey":"k","stage":"extracting"})"},
      {fresh_install_waiting_event("__nxm_install_47_120", 47, "ashenlattice", std::nullopt), "nexus://update-waiting",
       R"({"instanceKey":"__nxm_install_47_120","stage":"downloading","modId":47,"domain":"ashenlattice"})"},
      {fresh_install_waiting_event("__nxm_install_47_120", 47, "ashenlattice", std::string("Tweaks")),
       "nexus://update-waiting",
       R"({"instanceKey":"__nxm_install_47_120","stage":"downloading","modId":47,"domain":"ashenlattice","name":"Tweaks"})"},
      {update_request_waiting_event("k", big, "ashenlattice", "https://x/ashenlattice/mods/1?tab=files"),
       "nexus://update-waiting",
       R"({"instanceKey":"k","modId":18446744073709551615,"domain":"ashenlattice","url":"https://x/ashenlattice/mods/1?tab=files"})"},
      {download_progress_event("k", 10, std::nullopt, "a.zip"), "nexus://download-progress",
       R"({"instanceKey":"k","downloaded":10,"total":null,"fileName":"a.zip"})"},
      {download_progress_event("k", 10, big, "a.zip"), "nexus://download-progress",
       R"({"instanceKey":"k","downloaded":10,"total":18446744073709551615,"fileName":"a.zip"})"},
      {download_done_event("k", 10, 12, "a.zip"), "nexus://download-progress",
       R"({"instanceKey":"k","downloaded":10,"total":12,"fileName":"a.zip","done":true})"},
      {download_done_event("k", 10, std::nullopt, "a.zip"), "nexus://download-progress",
       R"({"instanceKey":"k","downloaded":10,"total":10,"fileName":"a.zip","done":true})"},
      {update_done_event("k", std::string("/g/mods/A"), 47, 120, "a.zip"), "nexus://update-done",
       R"({"instanceKey":"k","newInstanceKey":"/g/mods/A","modId":47,"fileId":120,"fileName":"a.zip"})"},
      {update_done_event("k", std::nullopt, 47, 120, "a.zip"), "nexus://update-done",
       R"({"instanceKey":"k","newInstanceKey":null,"modId":47,"fileId":120,"fileName":"a.zip"})"},
      {link_error_event("无法解析 NXM 链接: x"), "nexus://update-error", R"({"error":"无法解析 NXM 链接: x"})"},
      {update_error_event("k", "HTTP 403", true), "nexus://update-error",
       R"({"instanceKey":"k","error":"HTTP 403","retryable":true})"},
      {update_cancel_event("k"), "nexus://update-cancel", R"({"instanceKey":"k"})"},
  };
  // dump() without an indent gives the single-line form that the expected strings are written in.
  for (const auto& c : cases) {
    EXPECT_EQ(c.event.name, c.name);
    EXPECT_EQ(c.event.payload.dump(), c.payload) << c.name;
  }
}

// send_event passes events to the sink in call order, and a null sink is allowed.
TEST(NexusEvents, SentInOrderAndDroppedWithoutASink) {
  fakes::FakeEvents sink;
  send_event(&sink, progress_event(1, 1, "k", std::nullopt));
  send_event(&sink, progress_done_event(1));
  // With no sink the event is dropped without error, so the fake still holds only the two earlier
  // sends.
  send_event(nullptr, progress_done_event(1));
  std::vector<fakes::FakeEvents::Sent> sent = sink.sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].event, "nexus://progress");
  EXPECT_EQ(sent[1].event, "nexus://progress-done");
  // The payload of progress_done_event is the bare count, not an object.
  EXPECT_EQ(sent[1].payload, 1);
}

}  // namespace
}  // namespace aslt
