/*
 * Drives tg::OllamaRuntime against real processes and sockets: shell scripts in a temporary folder
 * play the tool, and a bare TCP listener plays the server. fast_settings points a runtime at
 * chosen candidate paths and a chosen port, and many tests also replace PATH so that an
 * installation on the machine cannot answer. The start and stop tests follow the pid the runtime
 * remembers and compare it with what the scripts recorded or what /proc shows. The last table
 * tests plain string work, the building of the OLLAMA_ORIGINS value.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "ollama.h"
#include "port_probe.h"
#include "shell_test_support.h"

namespace {

using namespace std::chrono_literals;
using tg::testing::ScopedEnv;
using tg::testing::TempDir;

// A TCP listener on an ephemeral loopback port, standing in for the server.
class Listener {
 public:
  // The port in the zeroed address is 0, which asks the kernel to pick a free one; getsockname
  // then reads back which it chose.
  Listener() {
    // Close-on-exec keeps the socket out of the scripts a test spawns; an inherited copy would
    // hold the port open after close().
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    // Nothing calls accept: the kernel completes connections into the backlog by itself, which is
    // enough for a probe that only connects.
    listen(fd_, 8);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~Listener() { close(); }
  // May be called more than once: the descriptor is set to -1, so the destructor does not close a
  // number that may since belong to another file.
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// A loopback port on which nothing listens.
uint16_t closed_port() {
  // The listener is opened only to learn a number the kernel regards as free, and is closed before
  // the number is returned.
  Listener l;
  uint16_t port = l.port();
  l.close();
  return port;
}

// Whether the process has ended and been reaped, waiting up to five seconds.
bool process_gone(pid_t pid) {
  for (int i = 0; i < 500; ++i) {
    // Signal 0 delivers nothing and only asks whether the pid exists. A zombie still exists, so
    // ESRCH means that the process was also reaped.
    if (kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// A short interval and few polls let a start that gets no answer give up quickly, as many tests
// here wait for exactly that.
tg::OllamaSettings fast_settings(std::vector<std::string> candidates, uint16_t port) {
  tg::OllamaSettings s;
  s.candidates = std::move(candidates);
  s.port = port;
  s.poll_interval = 10ms;
  s.polls = 3;
  return s;
}

// ---- locate_ollama -------------------------------------------------------

struct LocateCase {
  const char* name;
  // The prefixes "dangling:" and "dir:" make the test create a broken link or a folder under that
  // name instead of a file.
  std::vector<std::string> present;  // candidate files that exist, by name
  std::string which_script;          // body of the stand-in `which`; empty: none on PATH
  std::string expected;              // candidate name, literal path, or "" for not found
};

class Locate : public ::testing::TestWithParam<LocateCase> {};

TEST_P(Locate, FollowsTheSearchOrder) {
  const auto& c = GetParam();
  TempDir dir;
  g_mkdir(dir.file("bin").c_str(), 0755);
  // The order of this list is the search order under test, whatever order a case names its files
  // in.
  std::vector<std::string> candidates = {
      dir.file("local-ollama"), dir.file("usr-ollama"), dir.file("brew-ollama")};
  for (const auto& name : c.present) {
    if (name == "dangling:local-ollama") {
      // The link itself exists but its target does not, so a check that follows links must pass
      // over it.
      ASSERT_EQ(symlink(dir.file("nowhere").c_str(), dir.file("local-ollama").c_str()), 0);
    } else if (name == "dir:usr-ollama") {
      g_mkdir(dir.file("usr-ollama").c_str(), 0755);
    } else {
      // Written without the executable flag, because the lookup accepts a candidate that merely
      // exists.
      dir.write(name, "not even executable");
    }
  }
  // PATH will hold this folder alone, so without a script the lookup finds no `which` at all. The
  // scripts get by with shell builtins for the same reason.
  if (!c.which_script.empty()) dir.write("bin/which", "#!/bin/sh\n" + c.which_script, true);
  ScopedEnv path("PATH", dir.file("bin"));

  tg::OllamaRuntime runtime(fast_settings(candidates, closed_port()));
  auto found = runtime.locate();
  if (c.expected.empty()) {
    ASSERT_FALSE(found.ok());
    EXPECT_EQ(found.error(), tg::kOllamaNotFound);
  } else {
    ASSERT_TRUE(found.ok()) << found.error();
    // An expected value starting with a slash is what `which` printed and is compared literally;
    // others are names inside this test's folder.
    EXPECT_EQ(found.value(), c.expected[0] == '/' ? c.expected : dir.file(c.expected));
  }
}

// The output of `which` counts only when it exits with 0 and is not blank after trimming: the same
// printed path is accepted in one case and discarded in the next because of "exit 1".
INSTANTIATE_TEST_SUITE_P(
    Cases, Locate,
    ::testing::Values(
        LocateCase{
            "FirstCandidateWinsOverLaterOnes", {"local-ollama", "usr-ollama"}, "exit 1\n", "local-ollama"},
        LocateCase{"LaterCandidateWhenEarlierMissing", {"brew-ollama"}, "", "brew-ollama"},
        LocateCase{"DanglingLinkIsSkipped", {"dangling:local-ollama", "usr-ollama"}, "", "usr-ollama"},
        LocateCase{"KindOfEntryIsNotTested", {"dir:usr-ollama"}, "", "usr-ollama"},
        LocateCase{"WhichOutputTrimmed", {}, "printf '/opt/tools/ollama\\n'\n", "/opt/tools/ollama"},
        LocateCase{"WhichFailing", {}, "printf '/opt/tools/ollama\\n'; exit 1\n", ""},
        LocateCase{"WhichPrintingOnlySpace", {}, "printf ' \\n'\n", ""},
        LocateCase{"NoWhichAtAll", {}, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- probe_ollama --------------------------------------------------------

TEST(Probe, SeesAListeningServerAndNothingElse) {
  Listener server;
  EXPECT_TRUE(tg::probe_tcp("127.0.0.1", server.port(), 300ms));
  EXPECT_FALSE(tg::probe_tcp("127.0.0.1", closed_port(), 300ms));
  // The port is open here, so the refusal can only come from the address text.
  EXPECT_FALSE(tg::probe_tcp("not-an-address", server.port(), 300ms));
}

// ---- start, stop and the close hook on real processes ---------------------

// A stand-in server that never opens its port. Each spawn appends its pid to
// the file "spawned", so a test sees how many servers were started.
std::string silent_server(const TempDir& dir) {
  // The shell writes its own pid and then becomes sleep through exec, so the recorded pid, the
  // spawned pid and the sleeper are one process. Without exec, killing the pid would end the shell
  // and leave the sleep behind.
  return dir.write("ollama", "#!/bin/sh\necho $$ >> '" + dir.file("spawned") + "'\nexec sleep 30\n", true);
}

// Processes this test program started that are still there: spawning is
// done by the time start() returns, whether or not the child has run yet.
std::vector<pid_t> live_children() {
  std::vector<pid_t> children;
  GDir* proc = g_dir_open("/proc", 0, nullptr);
  if (!proc) return children;
  while (const gchar* name = g_dir_read_name(proc)) {
    // Folders of processes have numeric names; /proc holds other entries as well.
    if (!g_ascii_isdigit(name[0])) continue;
    gchar* text = nullptr;
    gchar* stat_path = g_build_filename("/proc", name, "stat", nullptr);
    if (g_file_get_contents(stat_path, &text, nullptr, nullptr)) {
      // "pid (comm) state ppid ...": the name may hold spaces, so read after its ')'.
      const char* after = strrchr(text, ')');
      char state = 0;
      int ppid = 0;
      // A zombie has already ended and merely awaits reaping, so state Z does not count as live.
      if (after && std::sscanf(after + 1, " %c %d", &state, &ppid) == 2 && ppid == getpid() && state != 'Z') {
        children.push_back(static_cast<pid_t>(std::atoi(name)));
      }
      g_free(text);
    }
    g_free(stat_path);
  }
  g_dir_close(proc);
  return children;
}

std::vector<std::string> spawned(const TempDir& dir) {
  std::vector<std::string> pids;
  // If no server ever ran, the file does not exist, the stream fails to open and the list comes
  // back empty.
  std::ifstream in(dir.file("spawned"));
  for (std::string line; std::getline(in, line);) pids.push_back(line);
  return pids;
}

TEST(StartStop, UnansweredStartKeepsTheChildForStop) {
  TempDir dir;
  tg::OllamaRuntime runtime(fast_settings({silent_server(dir)}, closed_port()));

  auto started = runtime.start();
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), tg::kOllamaNoResponse);
  // The slot must stay filled although the start reported failure, since stop() has no other way
  // to find the process.
  auto pid = runtime.started_pid();
  ASSERT_TRUE(pid.has_value());
  EXPECT_EQ(kill(*pid, 0), 0) << "the unanswered server must keep running";

  EXPECT_TRUE(runtime.stop().ok());
  // Holds only if the runtime also sees to it that its child is reaped; a killed zombie would keep
  // its pid and let this wait run out.
  EXPECT_TRUE(process_gone(*pid));
  EXPECT_FALSE(runtime.started_pid().has_value());
  EXPECT_TRUE(runtime.stop().ok()) << "a second stop finds the slot empty";
}

TEST(StartStop, CloseHookKillsTheStartedServerAndLaterStartsSpawnNothing) {
  TempDir dir;
  tg::OllamaRuntime runtime(fast_settings({silent_server(dir)}, closed_port()));
  runtime.start();
  auto pid = runtime.started_pid();
  ASSERT_TRUE(pid.has_value());
  runtime.kill_started();
  EXPECT_TRUE(process_gone(*pid));
  EXPECT_FALSE(runtime.started_pid().has_value());

  // A start still queued on a worker when the window closed.
  EXPECT_FALSE(runtime.start().ok());
  EXPECT_FALSE(runtime.started_pid().has_value());
  // One line, from the first start. The close hook has to leave a lasting mark, because an emptied
  // slot alone would let the start above spawn a second server.
  EXPECT_EQ(spawned(dir).size(), 1u);
}

TEST(StartStop, CloseHookWithNothingStartedKillsNothing) {
  // With no candidates and no start the slot has never been filled, so the hook must cope with
  // having no pid.
  tg::OllamaRuntime runtime(fast_settings({}, closed_port()));
  runtime.kill_started();
  EXPECT_FALSE(runtime.started_pid().has_value());
}

TEST(StartStop, RetryAfterATimedOutStartWaitsForTheSameServer) {
  TempDir dir;
  tg::OllamaRuntime runtime(fast_settings({silent_server(dir)}, closed_port()));
  EXPECT_EQ(runtime.start().error(), tg::kOllamaNoResponse);
  auto first = runtime.started_pid();
  // This start finds a living server in the slot, spawns nothing, waits for the port again and
  // times out again, hence the same error.
  EXPECT_EQ(runtime.start().error(), tg::kOllamaNoResponse);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(runtime.started_pid(), first);
  // Comparing the whole list checks two things at once: a single spawn, and that the remembered
  // pid is the one the script saw for itself.
  EXPECT_EQ(spawned(dir), std::vector<std::string>{std::to_string(*first)});

  runtime.kill_started();
  EXPECT_TRUE(process_gone(*first));
}

TEST(StartStop, ConcurrentStartsSpawnOneServer) {
  TempDir dir;
  // Every start has found the slot empty before any of them spawns: the
  // lookup between the first look and the spawn lets no caller through until
  // all of them stand there, so only the look under the lock can see that
  // another caller's server now lives.
  constexpr int kCallers = 4;
  // The latch opens at the fourth arrival, so each caller has to do its lookup exactly once. If
  // one skipped it, the others would wait forever; a fifth arrival would break the latch's own
  // precondition.
  std::latch all_looking(kCallers);
  tg::OllamaSettings settings = fast_settings({}, closed_port());
  std::string server = silent_server(dir);
  // Replaces the candidate search, which is why the settings above are made with an empty list.
  // The server path is copied into the lambda and the latch is held by reference, so the latch has
  // to outlive the callers.
  settings.lookup = [&all_looking, server] {
    all_looking.arrive_and_wait();
    return tg::Result<std::string>::success(server);
  };
  tg::OllamaRuntime runtime(settings);
  std::vector<std::thread> callers;
  for (int i = 0; i < kCallers; ++i) callers.emplace_back([&runtime] { runtime.start(); });
  for (auto& caller : callers) caller.join();
  auto pid = runtime.started_pid();
  ASSERT_TRUE(pid.has_value());
  // Asks /proc and not the "spawned" file, which a fresh child may not have written yet. It sees
  // all live children of the test program, so a test that left its server running would make this
  // one fail when both run in one process.
  EXPECT_EQ(live_children(), std::vector<pid_t>{*pid});
  runtime.kill_started();
  EXPECT_TRUE(process_gone(*pid));
}

TEST(StartStop, AServerThatEndedIsReplaced) {
  TempDir dir;
  // No sleep at the end: this server records its pid and exits.
  std::string server = dir.write("ollama", "#!/bin/sh\necho $$ >> '" + dir.file("spawned") + "'\n", true);
  tg::OllamaRuntime runtime(fast_settings({server}, closed_port()));
  runtime.start();
  // The first server exits at once; once GLib has reaped it the slot shows no
  // process, and a retry spawns anew.
  bool reaped = false;
  // The assignment inside the condition keeps the last answer, so the loop ends as soon as the
  // slot reads empty, or after 500 waits of 10 ms with reaped still false.
  for (int i = 0; i < 500 && !(reaped = !runtime.started_pid()); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(reaped);
  runtime.start();
  EXPECT_EQ(spawned(dir).size(), 2u);
}

TEST(StartStop, RunningServerMeansNothingIsSpawned) {
  Listener server;
  // There are no candidates and PATH leads nowhere, so a lookup would fail. Success therefore
  // shows that the port is probed first and that an answer there is enough.
  tg::OllamaRuntime runtime(fast_settings({}, server.port()));
  ScopedEnv path("PATH", "/nonexistent");
  EXPECT_TRUE(runtime.start().ok());
  EXPECT_FALSE(runtime.started_pid().has_value());
}

TEST(StartStop, FailuresCarryTheirMessages) {
  TempDir dir;
  // This folder contains no `which`, so the search ends after the candidates.
  ScopedEnv path("PATH", dir.path());
  tg::OllamaRuntime nothing(fast_settings({dir.file("missing")}, closed_port()));
  EXPECT_EQ(nothing.start().error(), tg::kOllamaNotFound);

  // The lookup accepts the file because it exists, and only the spawn fails, with EACCES, number
  // 13 on Linux. The slot must stay empty then.
  tg::OllamaRuntime not_executable(fast_settings({dir.write("ollama", "plain file")}, closed_port()));
  EXPECT_EQ(not_executable.start().error(), "Failed to start Ollama: Permission denied (os error 13)");
  EXPECT_FALSE(not_executable.started_pid().has_value());
}

// ---- list, pull and check through the located tool ----------------------

struct ToolCase {
  const char* name;
  std::string tool;   // body of the stand-in `ollama` at a candidate path; empty: none
  std::string model;  // pull this model; empty: list instead
  bool ok;
  // Compared only when a listing succeeds; pull cases leave it empty.
  std::vector<std::string> models;
  std::string error;
};

class Tool : public ::testing::TestWithParam<ToolCase> {};

// The tool sits only at a candidate path: nothing named ollama (and no
// `which`) is on PATH, so only the located executable can answer.
TEST_P(Tool, RunsTheLocatedExecutable) {
  const auto& c = GetParam();
  TempDir dir;
  g_mkdir(dir.file("empty-bin").c_str(), 0755);
  // The first command creates the "ran" marker by redirection alone. Tool bodies must keep to
  // shell builtins such as printf, kill and the bracket test, because PATH points to an empty
  // folder.
  if (!c.tool.empty()) dir.write("ollama", "#!/bin/sh\n: > '" + dir.file("ran") + "'\n" + c.tool, true);
  ScopedEnv path("PATH", dir.file("empty-bin"));
  tg::OllamaRuntime runtime(fast_settings({dir.file("ollama")}, closed_port()));

  if (!c.model.empty()) {
    auto pulled = runtime.pull(c.model);
    EXPECT_EQ(pulled.ok(), c.ok);
    // Checked for successes too: a successful pull is expected to carry an empty error text.
    EXPECT_EQ(pulled.error(), c.error);
    if (c.error == tg::kInvalidModelArgs) {
      // The marker is what separates a name refused beforehand from a tool that was run and then
      // failed.
      EXPECT_FALSE(g_file_test(dir.file("ran").c_str(), G_FILE_TEST_EXISTS)) << "the tool must not run";
    }
  } else {
    auto listed = runtime.list_models();
    // An assertion, so that the value of a failed result is not read below.
    ASSERT_EQ(listed.ok(), c.ok) << listed.error();
    if (c.ok) EXPECT_EQ(listed.value(), c.models);
    else EXPECT_EQ(listed.error(), c.error);
  }
}

// Joins the arguments and their count into one string, so an extra, missing or split argument
// makes the script exit with 3. The "--" ends option parsing, so what follows it is taken as a
// name.
const char* kPullChecksItsArguments = "[ \"$1|$2|$3|$#\" = 'pull|--|qwen2.5:7b|3' ] || exit 3\n";

// A failed listing passes on the tool's stderr with its final line feed, whereas a failed pull
// names only the model. Death by signal leaves no exit code and must still count as failure. The
// refused names include leading dashes, white space, a semicolon, an upward path and a text of 513
// characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, Tool,
    ::testing::Values(
        ToolCase{"ListParsesOutput",
                 "[ \"$1\" = list ] || exit 9\nprintf 'NAME ID\\nllama3.2:latest 1\\nqwen2.5:7b 2\\n'\n",
                 "",
                 true,
                 {"llama3.2", "qwen2.5:7b"},
                 ""},
        ToolCase{"ListFailureCarriesStderrUntrimmed",
                 "printf 'server down\\n' >&2; exit 1\n",
                 "",
                 false,
                 {},
                 "ollama list failed: server down\n"},
        ToolCase{"ListWithoutTool",
                 "",
                 "",
                 false,
                 {},
                 "Failed to list models: Ollama not found. Install from https://ollama.com/download"},
        ToolCase{
            "PullPassesTheModelAfterTheEndOfOptions", kPullChecksItsArguments, "qwen2.5:7b", true, {}, ""},
        ToolCase{"PullOfAReferenceWithRegistryAndDigest",
                 "[ \"$3\" = 'hf.co/org/m-1_b:Q4@sha256:ab' ] || exit 3\n",
                 "hf.co/org/m-1_b:Q4@sha256:ab",
                 true,
                 {},
                 ""},
        ToolCase{"PullFailing", "exit 1\n", "qwen2.5:7b", false, {}, "Failed to download model 'qwen2.5:7b'"},
        ToolCase{"PullKilledBySignal",
                 "kill -9 $$\n",
                 "qwen2.5:7b",
                 false,
                 {},
                 "Failed to download model 'qwen2.5:7b'"},
        ToolCase{"PullWithoutTool",
                 "",
                 "qwen2.5:7b",
                 false,
                 {},
                 "Failed to start download: Ollama not found. Install from https://ollama.com/download"},
        ToolCase{"PullOfAnOption", kPullChecksItsArguments, "--insecure", false, {}, tg::kInvalidModelArgs},
        ToolCase{"PullOfADashName", kPullChecksItsArguments, "-x", false, {}, tg::kInvalidModelArgs},
        ToolCase{"PullWithSpace", kPullChecksItsArguments, "a b", false, {}, tg::kInvalidModelArgs},
        ToolCase{"PullWithNewline", kPullChecksItsArguments, "a\nb", false, {}, tg::kInvalidModelArgs},
        ToolCase{
            "PullWithShellCharacters", kPullChecksItsArguments, "a;rm", false, {}, tg::kInvalidModelArgs},
        ToolCase{"PullOfAPathUpwards", kPullChecksItsArguments, "../x", false, {}, tg::kInvalidModelArgs},
        ToolCase{
            "PullTooLong", kPullChecksItsArguments, std::string(513, 'a'), false, {}, tg::kInvalidModelArgs}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Check, ReportsRunningServerFoundNowhere) {
  Listener server;
  TempDir dir;
  ScopedEnv path("PATH", dir.path());  // no `which` here either
  // The server answers but no tool can be located: the two flags are independent, and without a
  // tool the model list stays empty.
  tg::OllamaRuntime runtime(fast_settings({dir.file("elsewhere")}, server.port()));
  auto status = runtime.check();
  EXPECT_FALSE(status.installed);
  EXPECT_TRUE(status.running);
  EXPECT_TRUE(status.models.empty());
}

TEST(Check, ListsWithTheToolAtACandidatePath) {
  Listener server;
  TempDir dir;
  g_mkdir(dir.file("empty-bin").c_str(), 0755);
  // The header is the first line and is dropped; phi3:latest is then reported as phi3.
  dir.write("ollama", "#!/bin/sh\nprintf 'NAME\\nphi3:latest\\n'\n", true);
  ScopedEnv path("PATH", dir.file("empty-bin"));
  tg::OllamaRuntime runtime(fast_settings({dir.file("ollama")}, server.port()));
  auto status = runtime.check();
  EXPECT_TRUE(status.installed);
  EXPECT_TRUE(status.running);
  EXPECT_EQ(status.models, std::vector<std::string>{"phi3"});
}

TEST(Check, DoesNotListWhenNothingRuns) {
  TempDir dir;
  std::string marker = dir.file("listed");
  // The marker is written whenever the script runs, so its absence at the end proves that the tool
  // was found but not called.
  dir.write("ollama", "#!/bin/sh\n: > '" + marker + "'\nprintf 'NAME\\nphi3\\n'\n", true);
  ScopedEnv path("PATH", dir.path());
  tg::OllamaRuntime runtime(fast_settings({dir.file("ollama")}, closed_port()));
  auto status = runtime.check();
  EXPECT_TRUE(status.installed);
  EXPECT_FALSE(status.running);
  EXPECT_TRUE(status.models.empty());
  EXPECT_FALSE(g_file_test(marker.c_str(), G_FILE_TEST_EXISTS));
}

}  // namespace

namespace {

struct OriginsCase {
  const char* name;
  const char* existing;  // null: OLLAMA_ORIGINS unset
  const char* origins;
};

class OllamaOrigins : public ::testing::TestWithParam<OriginsCase> {};

// A null or blank list yields just the app's entry. Otherwise the entry is appended after a comma,
// unless the list already has it or a lone star.
TEST_P(OllamaOrigins, AdmitThePageBesideTheUsersOwnList) {
  EXPECT_EQ(tg::ollama_origins_with_app(GetParam().existing), GetParam().origins);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OllamaOrigins,
    ::testing::Values(
        OriginsCase{"Unset", nullptr, "tallyglass://*"}, OriginsCase{"Empty", "", "tallyglass://*"},
        OriginsCase{"Blank", "  ", "tallyglass://*"}, OriginsCase{"OnlyQuotes", "\"\"", "tallyglass://*"},
        OriginsCase{"UsersOwnKept", "https://example.com", "https://example.com,tallyglass://*"},
        OriginsCase{"SpacesInsideKept", "http://a.test, chrome-extension://*",
                    "http://a.test, chrome-extension://*,tallyglass://*"},
        OriginsCase{"EmptyEntriesKept", "https://a,,https://b,", "https://a,,https://b,,tallyglass://*"},
        OriginsCase{"AlreadyThere", "http://a.test,tallyglass://*", "http://a.test,tallyglass://*"},
        OriginsCase{"SpacedAppEntryIsNotIt", "http://a.test, tallyglass://*,x",
                    "http://a.test, tallyglass://*,x,tallyglass://*"},
        OriginsCase{"EverythingAdmitted", "*", "*"},
        OriginsCase{"StarAmongOthers", "https://a,*", "https://a,*"},
        OriginsCase{"SpacedStarIsNotIt", "https://a, *", "https://a, *,tallyglass://*"},
        OriginsCase{"StarBeforeSpaceIsNotIt", "* ,https://a", "* ,https://a,tallyglass://*"},
        OriginsCase{
            "QuotedEntryIsNotIt", "https://a,'*',https://b", "https://a,'*',https://b,tallyglass://*"},
        OriginsCase{"WholeListQuotedStar", "\"*\"", "\"*\""},
        OriginsCase{
            "WholeListQuotedAndSpaced", " 'https://a,tallyglass://*' ", " 'https://a,tallyglass://*' "},
        OriginsCase{"WholeListQuotedGetsTheEntryInside", "\"https://a\"", "https://a,tallyglass://*"},
        OriginsCase{"TrailingSpaceLeftToTheServer", "https://a ", "https://a,tallyglass://*"},
        OriginsCase{"LookalikeIsNotIt", "tallyglass://evil*", "tallyglass://evil*,tallyglass://*"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
