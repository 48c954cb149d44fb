#pragma once
// The window "main" with its web view: serves the page from the asset table, carries calls from the page to the
// dispatcher and replies back, delivers events and dropped files to the page.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <future>
#include <map>
#include <memory>
#include <string>

#include "lib/command.h"
#include "lib/dispatcher.h"
#include "shell/app_context.h"

namespace aslt {

class WebShell : public EventSink, public WindowHandle {
 public:
  WebShell(const AppContext& context, bool automation);

  // Creates the window and the view and loads the page; call on the main thread after gtk_init.
  void create(Dispatcher* dispatcher);
  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }

  // EventSink: any thread.
  void emit(const std::string& event, const ojson& payload) override;
  // WindowHandle: main thread.
  void minimize() override;
  void toggle_maximize() override;
  void close() override;
  void show_and_focus() override;

 private:
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
  static gboolean on_drag_motion(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer self);
  static void on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer self);
  static gboolean on_drag_drop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer self);
  static void on_drag_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData*, guint, guint,
                                    gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self);

  bool is_own_page() const;
  void begin_drag();
  void evaluate(const std::string& script);

  AppContext context_;
  bool automation_;
  Dispatcher* dispatcher_ = nullptr;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool dragging_ = false;
  bool close_pending_ = false;  // a close waits for the steps that move a player's files
  using DecodedAssets = std::map<std::string, std::shared_ptr<const std::string>>;
  std::future<DecodedAssets> decoding_;  // the page's files being decoded; taken by the first request
  DecodedAssets decoded_;  // main thread only
};

}  // namespace aslt
