#include "ollama.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "port_probe.h"
#include "text.h"

namespace tg {
namespace {

// The errno behind a spawn failure, so messages read like the platform's own
// ("No such file or directory (os error 2)").
int spawn_errno(int code) {
  switch (code) {
    case G_SPAWN_ERROR_ACCES: return EACCES;
    case G_SPAWN_ERROR_PERM: return EPERM;
    case G_SPAWN_ERROR_TOO_BIG: return E2BIG;
    case G_SPAWN_ERROR_NOEXEC: return ENOEXEC;
    case G_SPAWN_ERROR_NAMETOOLONG: return ENAMETOOLONG;
    case G_SPAWN_ERROR_NOENT: return ENOENT;
    case G_SPAWN_ERROR_NOMEM: return ENOMEM;
    case G_SPAWN_ERROR_NOTDIR: return ENOTDIR;
    case G_SPAWN_ERROR_LOOP: return ELOOP;
    case G_SPAWN_ERROR_TXTBUSY: return ETXTBSY;
    case G_SPAWN_ERROR_IO: return EIO;
    case G_SPAWN_ERROR_NFILE: return ENFILE;
    case G_SPAWN_ERROR_MFILE: return EMFILE;
    case G_SPAWN_ERROR_INVAL: return EINVAL;
    case G_SPAWN_ERROR_ISDIR: return EISDIR;
    case G_SPAWN_ERROR_LIBBAD: return ELIBBAD;
    default: return 0;
  }
}

std::string system_error_text(const GError* error) {
  if (error->domain == G_SPAWN_ERROR) {
    if (int errnum = spawn_errno(error->code)) {
      return std::string(g_strerror(errnum)) + " (os error " + std::to_string(errnum) + ")";
    }
  }
  return error->message;
}

// Owns a GSubprocess reference for the length of a scope.
struct ProcessRef {
  GSubprocess* process = nullptr;
  ~ProcessRef() {
    if (process) g_object_unref(process);
  }
};

struct Captured {
  bool succeeded = false;  // exited normally with status 0
  std::string out;
  std::string err;
};

std::string bytes_to_string(GBytes* bytes) {
  if (!bytes) return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string out(data ? data : "", size);
  g_bytes_unref(bytes);
  return out;
}

// Runs a program with an empty standard input and both output streams
// captured, and waits for it.
Result<Captured> run_captured(const std::vector<std::string>& argv) {
  std::vector<const char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(a.c_str());
  args.push_back(nullptr);

  GError* error = nullptr;
  ProcessRef proc{g_subprocess_newv(
      args.data(),
      static_cast<GSubprocessFlags>(
          G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE),
      &error)};
  if (!proc.process) {
    std::string text = system_error_text(error);
    g_error_free(error);
    return Result<Captured>::failure(text);
  }
  GBytes* out = nullptr;
  GBytes* err = nullptr;
  Captured captured;
  GBytes* no_input = g_bytes_new_static("", 0);
  gboolean communicated = g_subprocess_communicate(proc.process, no_input, nullptr, &out, &err, &error);
  g_bytes_unref(no_input);
  if (!communicated) {
    std::string text = error->message;
    g_error_free(error);
    return Result<Captured>::failure(text);
  }
  captured.succeeded = g_subprocess_get_successful(proc.process);
  captured.out = bytes_to_string(out);
  captured.err = bytes_to_string(err);
  return Result<Captured>::success(std::move(captured));
}

}  // namespace

bool is_model_reference(std::string_view name) {
  if (name.empty() || name.size() > 512 || !g_ascii_isalnum(name[0])) return false;
  for (char c : name) {
    if (!g_ascii_isalnum(c) && c != '.' && c != '_' && c != '-' && c != ':' && c != '/' && c != '@')
      return false;
  }
  return true;
}

OllamaRuntime::OllamaRuntime(OllamaSettings settings) : settings_(std::move(settings)) {}

OllamaRuntime::~OllamaRuntime() {
  std::lock_guard lock(slot_mutex_);
  if (slot_) g_object_unref(slot_);
}

Result<std::string> OllamaRuntime::locate() const {
  if (settings_.lookup) return settings_.lookup();
  for (const auto& candidate : settings_.candidates) {
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0) return Result<std::string>::success(candidate);
  }
  auto which = run_captured({settings_.which_program, "ollama"});
  if (which.ok() && which.value().succeeded) {
    std::string path = trim_unicode(decode_lossy(which.value().out));
    if (!path.empty()) return Result<std::string>::success(path);
  }
  return Result<std::string>::failure(kOllamaNotFound);
}

bool OllamaRuntime::probe() const {
  return probe_tcp(settings_.host, settings_.port, settings_.probe_timeout);
}

OllamaStatus OllamaRuntime::check() const {
  OllamaStatus status;
  auto located = locate();
  status.installed = located.ok();
  status.running = probe();
  if (status.running && located.ok()) {
    auto models = list_models_at(located.value());
    if (models.ok()) status.models = std::move(models.value());
  }
  return status;
}

bool OllamaRuntime::started_server_alive() const {
  // GLib reaps its children on its own worker thread; a reaped process has no
  // identifier any more.
  return slot_ && g_subprocess_get_identifier(slot_);
}

Result<Unit> OllamaRuntime::start() {
  if (probe()) return Result<Unit>::success({});
  bool spawn_needed;
  {
    std::lock_guard lock(slot_mutex_);
    spawn_needed = !started_server_alive();
  }
  if (spawn_needed) {
    auto located = locate();
    if (!located.ok()) return Result<Unit>::failure(located.error());
    // Deciding and spawning under one lock: of two starts racing here, the
    // second finds the first one's server and waits for it instead.
    std::lock_guard lock(slot_mutex_);
    if (closed_) return Result<Unit>::failure("Failed to start Ollama: the window is closing");
    if (!started_server_alive()) {
      // Output goes nowhere; standard input stays the shell's own.
      // The server admits the page's origin, or every chat request from the
      // window would be refused.
      GError* error = nullptr;
      GSubprocessLauncher* launcher = g_subprocess_launcher_new(static_cast<GSubprocessFlags>(
          G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
      g_subprocess_launcher_setenv(
          launcher, "OLLAMA_ORIGINS", ollama_origins_with_app(g_getenv("OLLAMA_ORIGINS")).c_str(), TRUE);
      GSubprocess* process =
          g_subprocess_launcher_spawn(launcher, &error, located.value().c_str(), "serve", nullptr);
      g_object_unref(launcher);
      if (!process) {
        std::string text = system_error_text(error);
        g_error_free(error);
        return Result<Unit>::failure("Failed to start Ollama: " + text);
      }
      // Only a handle whose process has ended is replaced.
      if (slot_) g_object_unref(slot_);
      slot_ = process;
    }
  }
  for (int i = 0; i < settings_.polls; ++i) {
    std::this_thread::sleep_for(settings_.poll_interval);
    if (probe()) return Result<Unit>::success({});
  }
  // The server may still come up; it stays in the slot so stop() can end it.
  return Result<Unit>::failure(kOllamaNoResponse);
}

Result<Unit> OllamaRuntime::stop() {
  std::lock_guard lock(slot_mutex_);
  GSubprocess* process = slot_;
  slot_ = nullptr;
  if (!process) return Result<Unit>::success({});
  // GLib refuses to signal a process it has already reaped, so a recycled
  // pid is never hit; signalling our own live child cannot fail otherwise.
  g_subprocess_send_signal(process, SIGKILL);
  g_object_unref(process);
  return Result<Unit>::success({});
}

void OllamaRuntime::kill_started() noexcept {
  {
    std::lock_guard lock(slot_mutex_);
    closed_ = true;
  }
  stop();
}

std::optional<pid_t> OllamaRuntime::started_pid() const {
  std::lock_guard lock(slot_mutex_);
  if (!slot_) return std::nullopt;
  const char* id = g_subprocess_get_identifier(slot_);
  if (!id) return std::nullopt;
  return static_cast<pid_t>(std::atoi(id));
}

Result<std::vector<std::string>> OllamaRuntime::list_models() const {
  auto located = locate();
  if (!located.ok())
    return Result<std::vector<std::string>>::failure("Failed to list models: " + located.error());
  return list_models_at(located.value());
}

Result<std::vector<std::string>> OllamaRuntime::list_models_at(const std::string& executable) const {
  auto run = run_captured({executable, "list"});
  if (!run.ok()) return Result<std::vector<std::string>>::failure("Failed to list models: " + run.error());
  if (!run.value().succeeded) {
    return Result<std::vector<std::string>>::failure("ollama list failed: " + decode_lossy(run.value().err));
  }
  return Result<std::vector<std::string>>::success(parse_model_list(decode_lossy(run.value().out)));
}

Result<Unit> OllamaRuntime::pull(const std::string& model) const {
  if (!is_model_reference(model)) return Result<Unit>::failure(kInvalidModelArgs);
  auto located = locate();
  if (!located.ok()) return Result<Unit>::failure("Failed to start download: " + located.error());
  // The tool's progress display goes to the shell's own console. "--" ends
  // the options, so no name is ever taken for one.
  GError* error = nullptr;
  ProcessRef proc{g_subprocess_new(
      G_SUBPROCESS_FLAGS_NONE, &error, located.value().c_str(), "pull", "--", model.c_str(), nullptr)};
  if (!proc.process) {
    std::string text = system_error_text(error);
    g_error_free(error);
    return Result<Unit>::failure("Failed to start download: " + text);
  }
  if (!g_subprocess_wait(proc.process, nullptr, &error)) {
    std::string text = error->message;
    g_error_free(error);
    return Result<Unit>::failure("Failed to start download: " + text);
  }
  if (!g_subprocess_get_successful(proc.process)) {
    return Result<Unit>::failure("Failed to download model '" + model + "'");
  }
  return Result<Unit>::success({});
}

std::string ollama_origins_with_app(const char* existing) {
  // The server strips spaces and then quotes from the ends of the whole
  // value, splits it on commas and trims no entry: " *" or "'*'" among
  // others admits no one. Entries are compared as the server reads them, and
  // the user's text is kept as it stands whenever the server reads it as is.
  std::string_view list = existing ? existing : "";
  std::string_view read = list;
  auto strip = [&read](std::string_view chars) {
    size_t first = read.find_first_not_of(chars);
    read = first == std::string_view::npos ? std::string_view()
                                           : read.substr(first, read.find_last_not_of(chars) - first + 1);
  };
  strip(" \t\n\v\f\r");
  strip("\"'");
  if (read.empty()) return kAppOllamaOrigin;
  for (size_t start = 0; start <= read.size();) {
    size_t end = std::min(read.find(',', start), read.size());
    std::string_view entry = read.substr(start, end - start);
    if (entry == "*" || entry == kAppOllamaOrigin) return std::string(list);
    start = end + 1;
  }
  // What the server would strip anyway is left off, so the added entry is
  // never glued to a closing quote.
  return std::string(read) + "," + kAppOllamaOrigin;
}

}  // namespace tg
