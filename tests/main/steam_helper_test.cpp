// The two Steam helper modes of the real executable, talking to the fake Steam client library: exit code, both
// outputs, the library calls made, and what happens to steam_appid.txt. The rows run at the same time, since the two
// time-outs and the late answer each take about ten seconds.
#include <gtest/gtest.h>

#include <future>
#include <sstream>

#include "fakes/temp_tree.h"
#include "platform/process.h"
#include "util/files.h"

namespace aslt {
namespace {

using Calls = std::vector<std::string>;

// Builds the expected call sequences from the named pieces below. The left side is taken by value,
// extended and returned.
Calls operator+(Calls a, const Calls& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::string kFake = ASLT_FAKE_STEAM_DIR, kIncomplete = ASLT_FAKE_STEAM_INCOMPLETE_DIR;
// run_row turns this empty value into an empty folder inside the row's own temporary directory.
const std::string kNoLibrary = "";  // a folder without the library stands first on the path

// run_row removes SteamAppId and SteamGameId from the environment, so the values the fake library
// logs at load come from the helper process.
const Calls kLoad = {"load SteamAppId=2417736 SteamGameId=2417736"};
// The calls from load to GetHSteamPipe, shared by every row that gets past InitFlat.
const Calls kStart = kLoad + Calls{"InitFlat", "ManualDispatch_Init", "SteamUGC_v021", "GetHSteamPipe"};
const Calls kQuerySent = {"CreateQueryUGCDetailsRequest 123", "SendQueryUGCRequest 66"};
const Calls kQueryDone = {"GetNextCallback 703", "GetAPICallResult 4097 3401 280"};
const Calls kReadResult = {"GetQueryUGCResult 66 0"};
const Calls kPreview = {"GetQueryUGCPreviewURL 66 0 4096"};
// Rows whose query got an answer release it before kEnd, whether that answer was good or not. The
// timeout row has no release.
const Calls kRelease = {"ReleaseQueryUGCRequest 66", "FreeLastCallback"};
const Calls kUnsubscribe = {"UnsubscribeItem 123"};
const Calls kUnsubscribeDone = {"GetNextCallback 703", "GetAPICallResult 8194 1315 16", "FreeLastCallback"};
const Calls kEnd = {"Shutdown"};

// The call path of an answered query. Rows with different outputs share it, so the scenario
// changes only what is printed.
const Calls kQueryAnswered = kStart + kQuerySent + kQueryDone + kReadResult + kPreview + kRelease + kEnd;
// The line a successful query prints. Its keys are in alphabetical order, the quote and newline
// are escaped, and the CJK characters stay as UTF-8.
const std::string kDetails =
    "{\"description\":\"Line one\\n\\\"Two\\\" 汉字\",\"preview_url\":\"https://images.example/fake-preview.png\","
    "\"title\":\"Fake Item\"}\n";

// scenario is passed to the fake as ASLTMM_FAKE_STEAM. appid_text is what steam_appid.txt holds
// before the run. appid_removed says whether the file must be gone afterwards.
struct Row {
  const char* name;
  std::string mode;  // "query" or "unsub"
  std::string id;
  std::string scenario;
  std::string library_dir;
  int exit_code;
  std::string out, err;
  Calls calls;
  bool appid_removed;
  std::string appid_text = "2417736\n";
};

// Texts as long as the scenario's full buffers: an 8000-character description, a 4096-character
// preview URL and a 129-character title. The output must carry them at full length.
std::string unterminated_details() {
  return "{\"description\":\"" + std::string(8000, 'd') + "\",\"preview_url\":\"" + std::string(4096, 'u') +
         "\",\"title\":\"\xEF\xBF\xBD" + std::string(128, 'T') + "\"}\n";
}

// For a query, failing before the answer or timing out exits 1, while an answer reporting a
// failure exits 0 with UGC_ERROR on stderr. For an unsubscribe, every failure exits 1. Rows that
// stop before InitFlat succeeds keep steam_appid.txt. Later rows remove it only when it holds our
// id, blanks around it included.
const std::vector<Row>& rows() {
  static const std::vector<Row> table = {
      {"query bad id", "query", "12x", "", kFake, 1, "", "", {}, false},
      {"query id above 64 bits", "query", "18446744073709551616", "", kFake, 1, "", "", {}, false},
      {"query without the library", "query", "123", "", kNoLibrary, 1, "", "", {}, false},
      {"query with a library lacking a function", "query", "123", "", kIncomplete, 1, "", "", kLoad, false},
      {"query init failed", "query", "123", "init_fail", kFake, 1, "", "", kLoad + Calls{"InitFlat"}, false},
      {"query without the UGC interface", "query", "123", "no_ugc", kFake, 1, "", "", kStart + kEnd, true},
      {"query cannot be created", "query", "123", "create_fail", kFake, 1, "",
       "UGC_ERROR: Query Create Error: CreateQueryError\n", kStart + Calls{"CreateQueryUGCDetailsRequest 123"} + kEnd,
       true},
      {"query call failed", "query", "123", "call_failed", kFake, 0, "",
       "UGC_ERROR: Steam API Error: generic failure (result 2)\n", kStart + kQuerySent + kQueryDone + kRelease + kEnd,
       true},
      {"query I/O failure", "query", "123", "io_failure", kFake, 0, "",
       "UGC_ERROR: Steam API Error: I/O failure (result 35)\n", kStart + kQuerySent + kQueryDone + kRelease + kEnd,
       true},
      {"query without results", "query", "123", "no_result", kFake, 0, "",
       "UGC_ERROR: results.get(0) is None. returned_results: 0\n",
       kStart + kQuerySent + kQueryDone + kRelease + kEnd, true},
      {"query result 0 not OK", "query", "123", "result_not_ok", kFake, 0, "",
       "UGC_ERROR: results.get(0) is None. returned_results: 1\n",
       kStart + kQuerySent + kQueryDone + kReadResult + kRelease + kEnd, true},
      {"query timeout", "query", "123", "no_answer", kFake, 1, "", "UGC_ERROR: Timeout\n",
       kStart + kQuerySent + kEnd, true},
      {"query success", "query", "123", "", kFake, 0, kDetails, "", kQueryAnswered, true},
      {"query late answer", "query", "123", "late", kFake, 0, kDetails, "", kQueryAnswered, true},
      {"query without preview", "query", "123", "no_preview", kFake, 0,
       "{\"description\":\"Line one\\n\\\"Two\\\" 汉字\",\"preview_url\":null,\"title\":\"Fake Item\"}\n", "",
       kQueryAnswered, true},
      {"query with library noise", "query", "123", "noise", kFake, 0,
       "[S_API] SteamAPI_Init(): loaded the fake client\n{not json\n" + kDetails,
       "[S_API] fake client: warming up\n",
       kStart + kQuerySent + Calls{"GetNextCallback 304", "FreeLastCallback"} + kQueryDone + kReadResult + kPreview +
           kRelease + kEnd,
       true},
      {"query texts filling their buffers", "query", "123", "unterminated", kFake, 0, unterminated_details(), "",
       kQueryAnswered, true},
      {"query keeps another game's steam_appid.txt", "query", "123", "", kFake, 0, kDetails, "", kQueryAnswered,
       false, "24177360\n"},
      {"query removes our steam_appid.txt with blanks", "query", "123", "", kFake, 0, kDetails, "", kQueryAnswered,
       true, " 2417736 \r\n"},

      {"unsub bad id", "unsub", "-123", "", kFake, 1, "", "UNSUB_ERROR:Invalid workshop ID\n", {}, false},
      {"unsub without the library", "unsub", "123", "", kNoLibrary, 1, "",
       "UNSUB_ERROR:Steam not running or init failed\n", {}, false},
      {"unsub init failed", "unsub", "123", "init_fail", kFake, 1, "",
       "UNSUB_ERROR:Steam not running or init failed\n", kLoad + Calls{"InitFlat"}, false},
      {"unsub call failed", "unsub", "123", "call_failed", kFake, 1, "",
       "UNSUB_ERROR:Steam API error: generic failure (result 2)\n", kStart + kUnsubscribe + kUnsubscribeDone + kEnd,
       true},
      {"unsub I/O failure", "unsub", "123", "io_failure", kFake, 1, "",
       "UNSUB_ERROR:Steam API error: I/O failure (result 35)\n", kStart + kUnsubscribe + kUnsubscribeDone + kEnd,
       true},
      {"unsub timeout", "unsub", "123", "no_answer", kFake, 1, "",
       "UNSUB_ERROR:Timeout waiting for Steam callback\n", kStart + kUnsubscribe + kEnd, true},
      {"unsub success", "unsub", "123", "", kFake, 0, "UNSUB_OK\n", "",
       kStart + kUnsubscribe + kUnsubscribeDone + kEnd, true},
  };
  // A function-local static, so the table outlives every async run that holds a reference to a
  // row.
  return table;
}

struct Outcome {
  ProcessResult run;
  Calls calls;
  bool appid_present;
};

// Each row gets its own temporary folder, so parallel runs never share steam_appid.txt or a call
// log. The helper runs in work with a 60 s limit. Its call log is read line by line after it
// exits.
Outcome run_row(const Row& row) {
  testing::TempRoot dir;
  fs::create_directories(dir / "empty");
  testing::write_text(dir / "work" / "steam_appid.txt", row.appid_text);
  ProcessSpec spec;
  // Any mode other than "query" runs the unsubscribe flag.
  spec.argv = {ASLT_EXE, row.mode == "query" ? "--steam-query-ugc" : "--steam-unsubscribe", row.id};
  spec.env_changes = {{"LD_LIBRARY_PATH", row.library_dir.empty() ? (dir / "empty").string() : row.library_dir},
                      {"ASLTMM_FAKE_STEAM", row.scenario},
                      {"ASLTMM_FAKE_STEAM_LOG", (dir / "calls.log").string()},
                      {"SteamAppId", std::nullopt},
                      {"SteamGameId", std::nullopt}};
  spec.cwd = dir / "work";
  spec.timeout_ms = 60000;
  // The presence of steam_appid.txt is read before the temporary folder goes away at return.
  Outcome outcome{run_process(spec), {}, fs::exists(dir / "work" / "steam_appid.txt")};
  std::istringstream log(read_file(dir / "calls.log").value_or(""));
  for (std::string line; std::getline(log, line);) outcome.calls.push_back(line);
  return outcome;
}

// Every row starts at once on its own thread and is checked in table order. get() blocks until
// that row's run has finished.
TEST(SteamHelperModes, EveryOutcomeWithTheFakeLibrary) {
  std::vector<std::future<Outcome>> runs;
  // std::cref passes the row by reference instead of copying it into the task.
  for (const Row& row : rows()) runs.push_back(std::async(std::launch::async, run_row, std::cref(row)));
  for (size_t i = 0; i < rows().size(); ++i) {
    const Row& row = rows()[i];
    SCOPED_TRACE(row.name);
    Outcome got = runs[i].get();
    // A helper that never started would make every other check meaningless, so this check stops
    // the row.
    ASSERT_TRUE(got.run.started);
    EXPECT_FALSE(got.run.timed_out);
    EXPECT_EQ(got.run.exit_code, row.exit_code);
    EXPECT_EQ(got.run.out, row.out);
    EXPECT_EQ(got.run.err, row.err);
    EXPECT_EQ(got.calls, row.calls);
    EXPECT_EQ(got.appid_present, !row.appid_removed);
    // A call that never completes is given up after 11 s. The upper bound only tells a helper that gives up far too
    // late: the rows run together, and on a machine busy with builds their start-up alone has taken 15 s.
    EXPECT_LT(got.run.seconds, 45);
    // Only the no_answer rows must wait out the 11 s give-up time.
    if (row.scenario == "no_answer") {
      EXPECT_GE(got.run.seconds, 11);
    }
  }
}

}  // namespace
}  // namespace aslt
