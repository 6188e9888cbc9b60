// One process per data folder. The session bus keeps a second launch from
// starting where there is one; without a bus (or with a broken one) only a
// lock on a file beside the page's storage does.
#pragma once

#include <string>

namespace tg {

class InstanceLock {
 public:
  enum class Outcome {
    kHeld,           // this process holds it until the object ends
    kHeldElsewhere,  // another process holds it: leave the folder alone
    kFailed,         // no lock could be taken at all (see error())
  };

  // Takes an advisory lock on the file at `path`, making the file and its
  // folder (0700) only when they are missing; writes nothing into it. The
  // descriptor is closed on exec, so no spawned program keeps the lock.
  explicit InstanceLock(const std::string& path);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  Outcome outcome() const { return outcome_; }
  const std::string& error() const { return error_; }

 private:
  int fd_ = -1;
  Outcome outcome_ = Outcome::kFailed;
  std::string error_;
};

}  // namespace tg
