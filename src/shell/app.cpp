#include "shell/app.h"

#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "config/config.h"
#include "config/paths.h"
#include "lib/closing_guard.h"
#include "lib/deep_link.h"
#include "lib/dispatcher.h"
#include "lib/startup.h"
#include "platform/desktop/gio_opener.h"
#include "platform/desktop/gtk_dialogs.h"
#include "platform/main_thread.h"
#include "platform/platform.h"
#include "platform/session_key_store.h"
#include "platform/process_list_linux.h"
#include "platform/spawner_linux.h"
#include "shell/app_context.h"
#include "shell/single_instance.h"
#include "shell/web_painting.h"
#include "shell/web_shell.h"
#include "util/fault.h"

namespace aslt {
namespace {

// Builds the application context on its own thread with an 8 MiB stack, as the page's assets are decoded there.
AppContext build_context_on_startup_thread() {
  struct Job {
    std::optional<AppContext> context;
  } job;
  pthread_attr_t attr;
  pthread_t thread;
  if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, 8 * 1024 * 1024) != 0)
    internal_fault("unable to create thread with 8MiB stack");
  auto body = [](void* p) -> void* {
    pthread_setname_np(pthread_self(), "app-context");
    try {
      static_cast<Job*>(p)->context = build_app_context();
    } catch (...) {
      std::fputs("the generated application context panicked during its creation\n", stderr);
      std::fflush(stderr);
      _exit(101);
    }
    return nullptr;
  };
  if (pthread_create(&thread, &attr, body, &job) != 0) internal_fault("unable to create thread with 8MiB stack");
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  return std::move(*job.context);
}

// The shell could not be built: report on standard error and in an existing launch.log, then end.
[[noreturn]] void shell_failed(const std::string& error) {
  std::string line = shell_failure_line(error);
  std::fprintf(stderr, "%s\n", line.c_str());
  append_line_if_exists(app_data_dir() / "launch.log", line);
  internal_fault(line);
}

std::string current_dir_text() {
  std::error_code ec;
  auto p = std::filesystem::current_path(ec);
  return ec ? std::string() : p.string();
}

}  // namespace

int run_app(const std::vector<std::string>& args, const std::vector<Command>& commands, CredentialStore& credentials,
            const DeepLinks& deep_links, const std::function<void()>& recover) {
  // Before any thread starts: the choice is handed to the web process through the environment.
  choose_web_painting();

  const bool automation = [] {
    const char* v = std::getenv("ASLTMM_AUTOMATION");
    return v && std::strcmp(v, "1") == 0;
  }();

  // Shared state, the dispatcher's context and the platform services; all live until the process ends.
  static AppState state;
  static Platform platform;
  static GtkWindow* main_window = nullptr;
  static GtkDialogs dialogs(&main_window);
  static GioOpener opener;
  static ProcProcessList processes;
  static ForkSpawner spawner;
  platform.dialogs = &dialogs;
  platform.opener = &opener;
  platform.processes = &processes;
  platform.spawner = &spawner;

  AppContext context = build_context_on_startup_thread();

  if (!gtk_init_check(nullptr, nullptr)) shell_failed("failed to initialise GTK: cannot open display");

  static WebShell* shell = new WebShell(context, automation);
  static CommandContext command_context{&state, &platform, shell, shell};

  // Single instance (off under automation, so a test can start its own copy beside a running one).
  if (!automation) {
    auto dir = instance_dir();
    if (!dir.ok()) shell_failed(dir.error());
    auto role = SingleInstance::start(*dir, HandOver{args, current_dir_text()}, [&deep_links](HandOver h) {
      post_to_main([h = std::move(h), &deep_links] {
        single_instance_handler(command_context, h.args, h.cwd, deep_links);
      });
    });
    if (!role.ok()) shell_failed(role.error());
    if (*role == SingleInstance::Role::HandedOver) return 0;
  }

  if (recover) recover();

  // The API key is read once, off the main thread (a locked keyring may show its unlock prompt meanwhile), and kept
  // for the session; a key that an older version left in config.json then moves into the store.
  static SessionKeyStore keys(credentials);
  platform.credentials = &keys;
  keys.start([] { (void)move_legacy_key(keys); });

  static Dispatcher dispatcher(commands, command_context);
  shell->create(&dispatcher);
  main_window = shell->window();

  // The start-up hook: the scheme is registered again, and a link the program was started with is dispatched once.
  setup_deep_link(command_context, args, deep_links);

  gtk_main();
  // However the window went, a step that moves a player's files is never cut by the end of the process.
  wait_for_closing_guards();
  std::fflush(stdout);
  std::fflush(stderr);
  // Workers may still run; end without running static destructors under them.
  _exit(0);
}

}  // namespace aslt
