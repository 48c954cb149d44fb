/*
 * Shows GTK native file choosers for worker threads and hands the chosen paths back. Each public
 * method fills a Request on its own stack and passes it to run, which posts the dialog's setup to
 * the main loop and then blocks on the Request's promise. on_response runs on the main thread when
 * the user answers, fulfils that promise and releases the dialog. An empty answer means nothing
 * was chosen, and the single-answer methods turn it into nullopt.
 */
#include "platform/desktop/gtk_dialogs.h"

#include <future>

#include "platform/main_thread.h"
#include "util/files.h"

namespace aslt {
namespace {

struct Request {
  GtkFileChooserAction action;
  std::string title;
  std::vector<FileFilter> filters;
  bool multiple = false;
  std::string suggested_name;
  StartIn start = StartIn::Default;
  std::promise<std::vector<std::string>> answer;
};

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions) {
      // Match the extension in any letter case.
      std::string pattern = "*.";
      // Each letter becomes a bracket class of both cases: "zip" gives "*.[zZ][iI][pP]", and "7z"
      // gives "*.7[zZ]".
      for (char c : ext) {
        if (std::isalpha(static_cast<unsigned char>(c))) {
          pattern += '[';
          pattern += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          pattern += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
          pattern += ']';
        } else {
          pattern += c;
        }
      }
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* req = static_cast<Request*>(data);
  std::vector<std::string> out;
  // Any other response, such as cancel or closing the dialog, leaves the answer empty.
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* p = files; p; p = p->next) {
      out.push_back(lossy_utf8(static_cast<char*>(p->data)));
      g_free(p->data);
    }
    g_slist_free(files);
  }
  // This wakes the worker in run, which may then return and destroy req, so req is not touched
  // after it.
  req->answer.set_value(std::move(out));
  g_object_unref(dialog);
}

std::vector<std::string> run(GtkWindow* parent, Request& req) {
  auto future = req.answer.get_future();
  // Capturing req by reference holds because run waits on the future below until on_response has
  // set it. Called from the main thread, that wait would block the loop that must deliver the
  // response.
  post_to_main([&req, parent] {
    const char* accept = req.action == GTK_FILE_CHOOSER_ACTION_SAVE ? "_Save" : "_Open";
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(req.title.c_str(), parent, req.action, accept, "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, req.multiple);
    if (req.action == GTK_FILE_CHOOSER_ACTION_SAVE) {
      gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
      if (!req.suggested_name.empty()) gtk_file_chooser_set_current_name(chooser, req.suggested_name.c_str());
    }
    if (req.start == StartIn::Downloads) {
      // GLib reads the desktop's user-dirs once; this runs on the main thread, as GLib wants.
      std::string folder = downloads_start_folder(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD), g_get_home_dir());
      if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    }
    add_filters(chooser, req.filters);
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), &req);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  });
  return future.get();
}

}  // namespace

// An unset, empty or non-folder download path falls back to home, so (null, "/home/u") gives
// "/home/u". With no home either, the result is empty and the dialog keeps its own start folder. A
// filesystem error only makes is_directory false.
std::string downloads_start_folder(const char* download_dir, const char* home_dir) {
  std::error_code ec;
  if (download_dir != nullptr && *download_dir != '\0' && fs::is_directory(download_dir, ec)) return download_dir;
  return home_dir != nullptr ? home_dir : "";
}

std::optional<std::string> GtkDialogs::pick_folder(const std::string& title) {
  Request req{GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, title, {}, false, {}, StartIn::Default, {}};
  // The window is read through parent_ at each call, so one set after construction is used.
  auto out = run(*parent_, req);
  if (out.empty()) return std::nullopt;
  return out.front();
}

std::vector<std::string> GtkDialogs::pick_files(const std::string& title, const std::vector<FileFilter>& filters,
                                                bool multiple, StartIn start) {
  Request req{GTK_FILE_CHOOSER_ACTION_OPEN, title, filters, multiple, {}, start, {}};
  return run(*parent_, req);
}

std::optional<std::string> GtkDialogs::save_file(const std::string& title, const std::string& suggested_name,
                                                 const std::vector<FileFilter>& filters) {
  Request req{GTK_FILE_CHOOSER_ACTION_SAVE, title, filters, false, suggested_name, StartIn::Default, {}};
  auto out = run(*parent_, req);
  if (out.empty()) return std::nullopt;
  return out.front();
}

}  // namespace aslt
