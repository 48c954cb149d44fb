// The HTTP layer against the fake server: plain HTTP only where allowed, redirects handed back, the body limit.
#include <gtest/gtest.h>

#include "fakes/fake_nexus_server.h"
#include "util/http.h"

namespace aslt {
namespace {

using fakes::FakeHttpReply;
using fakes::FakeNexusServer;

TEST(Http, PlainHttpOnlyWhenAllowed) {
  FakeNexusServer server;
  server.set_reply("/x", FakeHttpReply::text(200, "hello"));
  HttpRequest request;
  request.url = server.base_url() + "/x";
  Result<HttpResponse> refused = http_send(request);
  EXPECT_FALSE(refused.ok());
  EXPECT_TRUE(server.requests().empty());

  request.allow_plain_http = true;
  // Headers are given as whole "Name: value" lines.
  request.headers = {"X-One: 1"};
  Result<HttpResponse> reply = http_send(request);
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, "hello");
  ASSERT_NE(reply->header("CONTENT-TYPE"), nullptr);
  EXPECT_EQ(*reply->header("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ(server.requests().at(0).header("x-one"), "1");
}

// The second server records nothing, so the 301 comes back with its status and is never followed
// to its Location.
TEST(Http, RedirectIsHandedBackNotFollowed) {
  FakeNexusServer server, elsewhere;
  FakeHttpReply redirect = FakeHttpReply::text(301, "");
  redirect.headers.push_back({"Location", elsewhere.base_url() + "/y"});
  server.set_reply("/x", redirect);
  HttpRequest request;
  request.url = server.base_url() + "/x";
  request.allow_plain_http = true;
  Result<HttpResponse> reply = http_send(request);
  ASSERT_TRUE(reply.ok());
  EXPECT_EQ(reply->status, 301);
  EXPECT_TRUE(elsewhere.requests().empty());
}

// max_body is 1000: /big sends 5000 bytes, and /cut declares 100 bytes but sends only 5. Both keep
// their status and return an empty body with body_error set. /slow sends nothing before the 200 ms
// timeout, which gives an error result instead.
TEST(Http, OversizedOrCutBodyAndTimeOutFailWithoutTheQuery) {
  FakeNexusServer server;
  server.set_reply("/big", FakeHttpReply::text(404, std::string(5000, 'x')));
  FakeHttpReply cut = FakeHttpReply::text(200, "{\"a\":");
  cut.content_length = 100;
  server.set_reply("/cut", cut);
  FakeHttpReply slow = FakeHttpReply::text(200, "late");
  slow.delay = std::chrono::milliseconds(2000);
  server.set_reply("/slow", slow);
  HttpRequest request;
  request.allow_plain_http = true;
  request.max_body = 1000;
  // A reply that began keeps its status; its body is dropped whole, with the reason (never the query).
  const std::pair<const char*, long> began[] = {{"/big", 404}, {"/cut", 200}};
  for (const auto& [path, status] : began) {
    // The query carries a marker that must not appear in any error text.
    request.url = server.base_url() + path + "?secret=s3cr3t";
    Result<HttpResponse> reply = http_send(request);
    ASSERT_TRUE(reply.ok()) << path << ": " << reply.error();
    EXPECT_EQ(reply->status, status) << path;
    EXPECT_EQ(reply->body, "") << path;
    ASSERT_TRUE(reply->body_error) << path;
    EXPECT_EQ(reply->body_error->find("s3cr3t"), std::string::npos) << *reply->body_error;
    if (status == 404) {
      // The over-limit message names the limit itself.
      EXPECT_NE(reply->body_error->find("1000"), std::string::npos) << *reply->body_error;  // the limit
    }
  }
  // Nothing of a reply arrived: a failure.
  request.url = server.base_url() + "/slow?secret=s3cr3t";
  request.timeout = std::chrono::milliseconds(200);
  Result<HttpResponse> late = http_send(request);
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error().find("s3cr3t"), std::string::npos) << late.error();
}

}  // namespace
}  // namespace aslt
