/*
 * Takes tg::InstanceLock on real files in a temporary folder and checks the three outcomes: held,
 * held elsewhere and failed. A lock lasts as long as its object, so the tests keep it in a
 * std::optional and call reset() to release it in mid-test.
 */
#include <gtest/gtest.h>

#include <glib.h>
#include <sys/wait.h>

#include <csignal>
#include <optional>
#include <string>

#include "instance_lock.h"
#include "shell_test_support.h"

namespace {

using Outcome = tg::InstanceLock::Outcome;
using tg::testing::TempDir;

TEST(InstanceLock, TheFirstTakerHoldsItUntilItEnds) {
  TempDir dir;
  std::string path = dir.file("data/org.example.app/instance.lock");
  std::optional<tg::InstanceLock> first(std::in_place, path);
  EXPECT_EQ(first->outcome(), Outcome::kHeld) << first->error();
  EXPECT_TRUE(g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) << "the missing folders and file are made";

  // This taker lives in the same process, so a lock owned per process, such as a classic fcntl
  // record lock, would wrongly be granted here.
  tg::InstanceLock second(path);
  EXPECT_EQ(second.outcome(), Outcome::kHeldElsewhere);

  first.reset();
  tg::InstanceLock third(path);
  EXPECT_EQ(third.outcome(), Outcome::kHeld) << third.error();
}

TEST(InstanceLock, AProgramStartedMeanwhileDoesNotKeepIt) {
  TempDir dir;
  std::string path = dir.file("instance.lock");
  std::optional<tg::InstanceLock> lock(std::in_place, path);
  ASSERT_EQ(lock->outcome(), Outcome::kHeld);

  // Every descriptor left open across exec, as a careless spawner would.
  const gchar* argv[] = {"sleep", "30", nullptr};
  GPid child = 0;
  GError* error = nullptr;
  ASSERT_TRUE(g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr,
                            static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_LEAVE_DESCRIPTORS_OPEN |
                                                     G_SPAWN_DO_NOT_REAP_CHILD),
                            nullptr, nullptr, &child, &error))
      << (error ? error->message : "");

  // Released while the child still sleeps: a lock that lived on through an inherited descriptor
  // would make the next taker see kHeldElsewhere.
  lock.reset();
  tg::InstanceLock next(path);
  EXPECT_EQ(next.outcome(), Outcome::kHeld)
      << "a server the shell started outlives it without holding its folder";
  // G_SPAWN_DO_NOT_REAP_CHILD leaves the reaping to this test, so the kill is followed by waitpid.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

TEST(InstanceLock, AFolderThatCannotBeMadeIsAFailureWithItsReason) {
  TempDir dir;
  // A regular file stands where a folder is needed, so making the folder fails with ENOTDIR, whose
  // text is expected below.
  dir.write("plain-file", "");
  tg::InstanceLock lock(dir.file("plain-file/instance.lock"));
  EXPECT_EQ(lock.outcome(), Outcome::kFailed);
  EXPECT_EQ(lock.error(), "Not a directory");
}

}  // namespace
