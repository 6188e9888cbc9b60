#include "commands.h"

#include <glib.h>

#include "downloads.h"

namespace tg {
namespace {

Outcome null_or_failure(const Result<Unit>& result) {
  return result.ok() ? Outcome::value(nullptr) : Outcome::failure(result.error());
}

}  // namespace

CommandTable make_command_table(const std::shared_ptr<OllamaRuntime>& runtime,
                                const ReportPrinter& print_report, const DesktopHooks& desktop) {
  CommandTable table;
  table.add("check_ollama", [runtime](const nlohmann::json&) {
    OllamaStatus status = runtime->check();
    return Outcome::value(
        {{"installed", status.installed}, {"running", status.running}, {"models", status.models}});
  });
  table.add("start_ollama", [runtime](const nlohmann::json&) { return null_or_failure(runtime->start()); });
  table.add("stop_ollama", [runtime](const nlohmann::json&) { return null_or_failure(runtime->stop()); });
  table.add("pull_ollama_model", [runtime](const nlohmann::json& args) {
    auto model = args.is_object() ? args.find("model") : args.end();
    if (!args.is_object() || model == args.end() || !model->is_string()) {
      return Outcome::failure("invalid args `model` for command `pull_ollama_model`: expected a string");
    }
    if (!is_model_reference(model->get_ref<const std::string&>())) return Outcome::failure(kInvalidModelArgs);
    return null_or_failure(runtime->pull(model->get<std::string>()));
  });
  table.add("list_ollama_models", [runtime](const nlohmann::json&) {
    auto models = runtime->list_models();
    return models.ok() ? Outcome::value(models.value()) : Outcome::failure(models.error());
  });
  // No arguments are read: the one folder it opens is the shell's choice.
  table.add(
      "tgl_open_downloads", [](const nlohmann::json&) { return null_or_failure(open_downloads_folder()); });
  // The page names the site and the period; the folder and the file's name
  // are the shell's. The page learns the name and the path as the user reads it.
  if (print_report) {
    table.add("tgl_save_report", [print_report](const nlohmann::json& args) {
      auto request = parse_report_args(args);
      if (!request.ok()) return Outcome::failure(request.error());
      auto saved = print_report(report_file_name(request.value()));
      if (!saved.ok()) return Outcome::failure(saved.error());
      const std::string& path = saved.value();
      size_t slash = path.find_last_of('/');
      return Outcome::value({{"name", slash == std::string::npos ? path : path.substr(slash + 1)},
                             {"shown", shown_path(path, g_get_home_dir())}});
    });
  }
  // The page's texts, cut and checked; the alert a click opens is the page's
  // own affair once its id has the shape of one.
  if (desktop.notify) {
    table.add("tgl_notify", [notify = desktop.notify](const nlohmann::json& args) {
      auto request = parse_notify_args(args);
      if (!request.ok()) return Outcome::failure(request.error());
      return null_or_failure(notify(request.value()));
    });
  }
  if (desktop.keep_running) {
    table.add("tgl_keep_running", [keep_running = desktop.keep_running](const nlohmann::json& args) {
      auto on = parse_keep_running_args(args);
      if (!on.ok()) return Outcome::failure(on.error());
      keep_running(on.value());
      return Outcome::value(nullptr);
    });
  }
  return table;
}

}  // namespace tg
