#include "shell/web_shell.h"

#include "config/locale.h"
#include "lib/closing_guard.h"
#include "platform/main_thread.h"
#include "shell/asset_table.h"
#include "shell/csp.h"
#include "shell/drops.h"
#include "shell/envelope.h"
#include "shell/injected_script.h"
#include "shell/page_message.h"
#include "shell/page_text.h"
#include "shell/paint_probe.h"
#include "shell/window_icon.h"
#include "util/json.h"

namespace aslt {
namespace {

// Picks the MIME type by the key's extension; anything unlisted is application/octet-stream.
const char* content_type_for(const std::string& key) {
  auto ends = [&](const char* ext) { return key.ends_with(ext); };
  if (ends(".html")) return "text/html";
  if (ends(".js")) return "text/javascript";
  if (ends(".css")) return "text/css";
  if (ends(".txt")) return "text/plain";
  if (ends(".png")) return "image/png";
  if (ends(".svg")) return "image/svg+xml";
  return "application/octet-stream";
}

void send_reply(WebKitScriptMessageReply* reply, JSCContext* js, const std::string& text) {
  JSCValue* v = page_text_value(js, text);
  webkit_script_message_reply_return_value(reply, v);
  // Drops the reference page_text_value created once the value has been handed to the reply.
  g_object_unref(v);
}

}  // namespace

WebShell::WebShell(const AppContext& context, bool automation) : context_(context), automation_(automation) {}

void WebShell::create(Dispatcher* dispatcher) {
  dispatcher_ = dispatcher;
  // The page's files are decoded on a thread of their own while the window and the web process start: the page
  // asks for them only once its process runs.
  decoding_ = std::async(std::launch::async, [] {
    DecodedAssets all;
    for (size_t i = 0; i < kAssetCount; ++i) {
      // Keys without bytes are left out of the map, so requests for them get the not-found error.
      if (auto b = asset_bytes(kAssetEntries[i].key))
        all[kAssetEntries[i].key] = std::make_shared<const std::string>(std::move(*b));
    }
    // The random generator sets itself up on its first use; index.html's style nonce is the first.
    (void)make_style_nonce();
    return all;
  });
  const WindowOptions& o = context_.window;

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, o.title.c_str());
  gtk_window_set_default_size(window_, o.width, o.height);
  GdkGeometry hints{};
  hints.min_width = o.min_width;
  hints.min_height = o.min_height;
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_decorated(window_, !o.frameless);
  gtk_window_set_resizable(window_, o.resizable);
  if (o.centred) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  if (GdkPixbuf* icon = window_icon_pixbuf()) {
    gtk_window_set_icon(window_, icon);
    g_object_unref(icon);
  }
  // Destroying the window ends the GTK main loop; on_delete may postpone that destruction.
  g_signal_connect(window_, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(window_, "delete-event", G_CALLBACK(&WebShell::on_delete), this);

  WebKitWebContext* web = webkit_web_context_get_default();
  // The page's language (navigator.language) follows the user's preferred language, as the system's locale says.
  const std::string language = get_system_locale();
  // WebKit takes a NULL-terminated list of languages.
  const gchar* languages[] = {language.c_str(), nullptr};
  webkit_web_context_set_preferred_languages(web, languages);
  webkit_web_context_register_uri_scheme(web, kAssetScheme, &WebShell::on_scheme_request, this, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(web), kAssetScheme);
  if (automation_) {
    webkit_web_context_set_automation_allowed(web, TRUE);
    g_signal_connect(web, "automation-started", G_CALLBACK(&WebShell::on_automation_started), this);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The script runs at document start in the top frame only, so window.__ASLT__ exists before any
  // page script.
  WebKitUserScript* script = webkit_user_script_new(kInjectedScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  // The name aslt matches window.webkit.messageHandlers.aslt in the injected script and the signal
  // detail below.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "aslt", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::aslt", G_CALLBACK(&WebShell::on_message), this);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, "user-content-manager", content,
                                       "is-controlled-by-automation", automation_ ? TRUE : FALSE, nullptr));
  g_object_unref(content);

  WebKitSettings* s = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_javascript(s, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(s, FALSE);
#ifdef ASLT_DEBUG_BUILD
  webkit_settings_set_enable_developer_extras(s, TRUE);
#else
  webkit_settings_set_enable_developer_extras(s, FALSE);
#endif

  g_signal_connect(view_, "decide-policy", G_CALLBACK(&WebShell::on_decide_policy), this);
  g_signal_connect(view_, "permission-request", G_CALLBACK(&WebShell::on_permission_request), this);
  g_signal_connect(view_, "create", G_CALLBACK(&WebShell::on_create), this);
  if (automation_) {
    // A driver that ends its session closes the browsing context: the program ends with it.
    g_signal_connect_swapped(view_, "close", G_CALLBACK(gtk_widget_destroy), window_);
  }
  g_signal_connect(view_, "drag-motion", G_CALLBACK(&WebShell::on_drag_motion), this);
  g_signal_connect(view_, "drag-leave", G_CALLBACK(&WebShell::on_drag_leave), this);
  g_signal_connect(view_, "drag-drop", G_CALLBACK(&WebShell::on_drag_drop), this);
  g_signal_connect(view_, "drag-data-received", G_CALLBACK(&WebShell::on_drag_data_received), this);

  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  // The probe is connected before the load starts so that it sees the load's finished event.
  watch_first_paint(view_);
  webkit_web_view_load_uri(view_, context_.start_uri.c_str());
  gtk_widget_show_all(GTK_WIDGET(window_));
}

// Message calls from any page whose current URI is not of the own origin are rejected.
bool WebShell::is_own_page() const {
  return is_own_origin(webkit_web_view_get_uri(view_));
}

void WebShell::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<WebShell*>(data);
  // A URI outside the own origin gets an empty key, which always ends in the not-found error. The
  // root path maps to the start page, e.g. "/" becomes "/index.html" when that is the start page.
  std::string key = webkit_uri_scheme_request_get_path(request) ? webkit_uri_scheme_request_get_path(request) : "/";
  if (!is_own_origin(webkit_uri_scheme_request_get_uri(request))) key = "";
  if (key == "/") key = "/" + self->context_.window.start_page;

  // The first request waits for the decoding task and moves its map into decoded_. valid() is
  // false afterwards, so later requests read decoded_ directly.
  if (self->decoding_.valid()) self->decoded_ = self->decoding_.get();
  std::shared_ptr<const std::string> bytes;
  if (!key.empty()) {
    auto it = self->decoded_.find(key);
    if (it != self->decoded_.end()) bytes = it->second;
  }
  if (!bytes) {
    GError* err = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such asset: %s", key.c_str());
    webkit_uri_scheme_request_finish_error(request, err);
    g_error_free(err);
    return;
  }

  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  GBytes* body;
  // index.html is copied on every serve with a fresh nonce and a policy naming its script digests;
  // other files are served from the cached string without a copy.
  if (key == "/index.html") {
    std::string nonce = make_style_nonce();
    std::string html = with_style_nonce(*bytes, nonce);
    std::string csp = content_security_policy(asset_script_digests(key), nonce);
    soup_message_headers_append(headers, "Content-Security-Policy", csp.c_str());
    body = g_bytes_new(html.data(), html.size());
  } else {
    // The cached string lives as long as the shell; the bytes only borrow it.
    body = g_bytes_new_static(bytes->data(), bytes->size());
  }
  // no-store means each load of index.html asks again and gets a new nonce.
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  gsize size = g_bytes_get_size(body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  // The memory stream holds its own reference to the bytes.
  g_bytes_unref(body);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, content_type_for(key));
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

gboolean WebShell::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                              gpointer data) {
  auto* self = static_cast<WebShell*>(data);
  JSCContext* js = jsc_value_get_context(value);
  // Every path sends a reply, including refused and malformed messages, so the page's promise
  // always settles.
  if (!self->is_own_page()) {
    send_reply(reply, js, reply_envelope(Reply::reject_text("calls are accepted only from the program's own page")));
    return TRUE;
  }
  PageMessage message;
  // A value that is not a string leaves the message Malformed.
  if (jsc_value_is_string(value)) {
    gchar* text = jsc_value_to_string(value);
    message = parse_page_message(text ? text : "");
    g_free(text);
  }
  if (message.kind == PageMessage::Kind::Drag) {
    self->begin_drag();
    send_reply(reply, js, reply_envelope(Reply::ok()));
    return TRUE;
  }
  if (message.kind != PageMessage::Kind::Invoke) {
    send_reply(reply, js, reply_envelope(Reply::reject_text("malformed message")));
    return TRUE;
  }
  Call call = std::move(message.call);
  std::string name = call.name;
  // The reply and context are referenced because the dispatcher may answer later from another
  // thread. deliver sends the reply and drops both references on the main thread.
  webkit_script_message_reply_ref(reply);
  g_object_ref(js);
  auto respond = [reply, js](Reply r) {
    auto deliver = [reply, js, text = reply_envelope(r)] {
      send_reply(reply, js, text);
      webkit_script_message_reply_unref(reply);
      g_object_unref(js);
    };
    // respond must run exactly once; each run sends and releases the references.
    if (on_main_thread()) deliver();
    else post_to_main(std::move(deliver));
  };
  // Without a dispatcher, or with no handler for the name, the call is rejected with the not-found
  // text. name was copied before call is moved.
  if (!self->dispatcher_ || !self->dispatcher_->invoke_handler(std::move(call), respond))
    respond(Reply::reject_text(Dispatcher::not_found_text(name)));
  return TRUE;
}

gboolean WebShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer) {
  // New-window requests are always ignored, and navigations proceed only to the own origin. Every
  // other decision keeps WebKit's default by returning FALSE.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* req = webkit_navigation_action_get_request(action);
    if (!is_own_origin(webkit_uri_request_get_uri(req))) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

gboolean WebShell::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  // Every permission request is denied.
  webkit_permission_request_deny(request);
  return TRUE;
}

// Returning no view refuses each window the page tries to create.
GtkWidget* WebShell::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void WebShell::begin_drag() {
  // The move starts at the pointer's current position with button 1, matching the primary-button
  // press the page reports. Without a realized window or a pointer, nothing happens.
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!gdk) return;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return;
  gint x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(window_, 1, x, y, GDK_CURRENT_TIME);
}

gboolean WebShell::on_drag_motion(GtkWidget* w, GdkDragContext* ctx, gint, gint, guint time, gpointer data) {
  auto* self = static_cast<WebShell*>(data);
  // drag-enter is emitted once per drag, on its first motion, with an empty path list; leave and
  // the arrival of the data reset dragging_.
  if (!self->dragging_) {
    self->dragging_ = true;
    self->emit("shell://drag-enter", ojson{{"paths", ojson::array()}});
  }
  self->emit("shell://drag-over", ojson::object());
  // The drop is accepted as a copy. Stopping the emission keeps WebKit's own drag handling from
  // running, so the page never receives the files directly.
  gdk_drag_status(ctx, GDK_ACTION_COPY, time);
  g_signal_stop_emission_by_name(w, "drag-motion");
  return TRUE;
}

void WebShell::on_drag_leave(GtkWidget* w, GdkDragContext*, guint, gpointer data) {
  auto* self = static_cast<WebShell*>(data);
  self->dragging_ = false;
  self->emit("shell://drag-leave", ojson::object());
  g_signal_stop_emission_by_name(w, "drag-leave");
}

gboolean WebShell::on_drag_drop(GtkWidget* w, GdkDragContext* ctx, gint, gint, guint time, gpointer) {
  // Requests the data as text/uri-list; the paths arrive in on_drag_data_received.
  gtk_drag_get_data(w, ctx, gdk_atom_intern_static_string("text/uri-list"), time);
  g_signal_stop_emission_by_name(w, "drag-drop");
  return TRUE;
}

void WebShell::on_drag_data_received(GtkWidget* w, GdkDragContext* ctx, gint, gint, GtkSelectionData* sel, guint,
                                     guint time, gpointer data) {
  auto* self = static_cast<WebShell*>(data);
  self->dragging_ = false;
  std::vector<std::string> uris;
  if (gchar** list = gtk_selection_data_get_uris(sel)) {
    for (gchar** p = list; *p; ++p) uris.emplace_back(*p);
    g_strfreev(list);
  }
  ojson paths = ojson::array();
  for (auto& p : paths_from_uri_list(uris)) paths.push_back(p);
  self->emit("shell://drag-drop", ojson{{"paths", paths}});
  gtk_drag_finish(ctx, !paths.empty(), FALSE, time);
  g_signal_stop_emission_by_name(w, "drag-data-received");
}

void WebShell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* self = static_cast<WebShell*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, self->context_.product_name.c_str());
  webkit_application_info_set_version(info, 1, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(&WebShell::on_automation_create_view), self);
}

WebKitWebView* WebShell::on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  // The automation session drives the existing view instead of a new one.
  return static_cast<WebShell*>(data)->view_;
}

void WebShell::evaluate(const std::string& script) {
  if (view_) webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void WebShell::emit(const std::string& event, const ojson& payload) {
  std::string script = "window.__ASLT_DELIVER__ && window.__ASLT_DELIVER__(" + dump_compact(ojson(event)) + "," +
                       dump_compact(payload) + ");";
  // Off the main thread the queued task captures this, so the shell must outlive the queued
  // evaluation.
  if (on_main_thread()) evaluate(script);
  else post_to_main([this, script] { evaluate(script); });
}

gboolean WebShell::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<WebShell*>(data);
  // With no closing guard held, returning FALSE lets GTK destroy the window at once.
  if (!closing_guards_held()) return FALSE;
  // A step that moves a player's files runs (an installation, an update): the page shows that the window closes
  // once it has finished or rolled back, and the close is carried out then.
  if (self->close_pending_) return TRUE;
  self->close_pending_ = true;
  self->emit("shell://closing", ojson::object());
  // The destroy is posted to the main thread, whichever thread reports that the last guard has
  // gone.
  when_no_closing_guard([window = self->window_] {
    post_to_main([window] { gtk_widget_destroy(GTK_WIDGET(window)); });
  });
  return TRUE;
}

void WebShell::minimize() { gtk_window_iconify(window_); }

void WebShell::toggle_maximize() {
  if (gtk_window_is_maximized(window_)) gtk_window_unmaximize(window_);
  else gtk_window_maximize(window_);
}

// gtk_window_close sends a delete event, so on_delete's guard applies here too.
void WebShell::close() { gtk_window_close(window_); }

void WebShell::show_and_focus() {
  // The nxm:// jobs ask from their workers; GTK is touched only on the main thread.
  auto raise = [window = window_] {
    gtk_widget_show(GTK_WIDGET(window));
    // Deiconifying and presenting bring back a minimized window and ask for focus.
    gtk_window_deiconify(window);
    gtk_window_present(window);
  };
  if (on_main_thread()) raise();
  else post_to_main(raise);
}

}  // namespace aslt
