#include "commands.h"

#include "downloads.h"

namespace tg {
namespace {

Outcome null_or_failure(const Result<Unit>& result) {
  return result.ok() ? Outcome::value(nullptr) : Outcome::failure(result.error());
}

}  // namespace

CommandTable make_command_table(std::shared_ptr<OllamaRuntime> runtime) {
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
      return Outcome::failure(
          "invalid args `model` for command `pull_ollama_model`: expected a string");
    }
    if (!is_model_reference(model->get_ref<const std::string&>())) return Outcome::failure(kInvalidModelArgs);
    return null_or_failure(runtime->pull(model->get<std::string>()));
  });
  table.add("list_ollama_models", [runtime](const nlohmann::json&) {
    auto models = runtime->list_models();
    return models.ok() ? Outcome::value(models.value()) : Outcome::failure(models.error());
  });
  // No arguments are read: the one folder it opens is the shell's choice.
  table.add("tgl_open_downloads", [](const nlohmann::json&) { return null_or_failure(open_downloads_folder()); });
  return table;
}

}  // namespace tg
