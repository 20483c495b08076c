/*
 * Runs a GTK window around a web view and connects its page to the application. Desktop::Run
 * builds the window, begins loading the page, starts the application in the background and enters
 * the main loop. A page call gets its own thread in StartCall, which waits for start-up, calls the
 * bridge and posts the result to OnAnswer, where it goes back to the page as a script. File
 * requests block that thread in DesktopDialogs until the dialog ends. Closing goes through
 * RequestClose, then Finish drains running calls before the application shuts down.
 */
#include "shell/desktop.hpp"

#include <fmt/format.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "app/bridge.hpp"
#include "app/dialogs.hpp"
#include "shell/page_files.hpp"
#include "shell/page_messages.hpp"

namespace ruro::shell {
namespace {

using Json = nlohmann::ordered_json;

// The same scheme is spelled out in kPageUri and in the prefix OnDecidePolicy accepts, so the
// three must change together.
constexpr char kScheme[] = "ruro";
constexpr char kPageUri[] = "ruro://app/index.html";
// The page posts to window.webkit.messageHandlers under this name. BuildWindow repeats it as the
// detail of "script-message-received::ruro"; if the two differ, no message reaches
// OnScriptMessage.
constexpr char kHandlerName[] = "ruro";

// "*.png" → "*.[pP][nN][gG]": GTK 3 patterns are case-sensitive, and phones write "IMG_0001.JPG".
std::string CaseBlindPattern(std::string_view pattern) {
  std::string out;
  for (char c : pattern) {
    // std::isalpha is undefined for negative values, and a plain char may be negative for bytes of
    // UTF-8 text.
    const auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      out += fmt::format("[{}{}]", static_cast<char>(std::tolower(u)), static_cast<char>(std::toupper(u)));
    } else {
      out += c;
    }
  }
  return out;
}

void AddFilters(GtkFileChooser* chooser, const std::vector<app::FileFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.caption.c_str());
    std::string_view rest = f.pattern;
    while (!rest.empty()) {
      const std::size_t cut = rest.find(';');
      const std::string_view one = rest.substr(0, cut);
      if (!one.empty()) gtk_file_filter_add_pattern(filter, CaseBlindPattern(one).c_str());
      // The npos test ends the loop: npos + 1 wraps to 0, so substr would return the same text
      // forever. "*.png;*.jpg" gives "*.png", then "*.jpg", then an empty rest; a trailing ';'
      // adds nothing.
      rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

std::string TakeFilename(GtkFileChooser* chooser) {
  // Returns null when no local file is chosen, which becomes ""; otherwise the string is ours to
  // free.
  char* name = gtk_file_chooser_get_filename(chooser);
  std::string path = name == nullptr ? "" : name;
  g_free(name);
  return path;
}

// The native file dialogs, shown over the window. Workers call them; the dialog
// itself always runs on the main thread while the worker waits.
class DesktopDialogs : public app::Dialogs {
 public:
  void SetWindow(GtkWindow* window) { window_ = window; }
  // The window is closing: an open dialog is cancelled, and every later request answers "" at once.
  void Close() {
    closing_ = true;
    // Hiding only asks each nested run to end. Run erases its entry from open_ after this loop has
    // returned to the main loop, so the vector does not change while it is walked.
    for (GtkNativeDialog* dialog : open_) gtk_native_dialog_hide(dialog);  // ends each run as a cancel
  }

  Result<std::string> OpenFile(const app::OpenFileRequest& request) override {
    return OnMainThread(
        [&] { return Run(GTK_FILE_CHOOSER_ACTION_OPEN, request.title, "", request.filters, "_Open"); });
  }

  Result<std::string> SaveFile(const app::SaveFileRequest& request) override {
    return OnMainThread([&] {
      return Run(GTK_FILE_CHOOSER_ACTION_SAVE, request.title, request.default_name, request.filters, "_Save");
    });
  }

 private:
  // Shows one chooser and returns the chosen path, or "" for a cancel. It blocks in a nested main
  // loop, so page messages, answers and stop signals are still handled while the dialog is open;
  // state read before the run may have changed after it.
  std::string Run(GtkFileChooserAction action, const std::string& title, const std::string& name,
                  const std::vector<app::FileFilter>& filters, const char* accept) {
    // A worker can still ask for a file while Finish drains the calls; answering at once keeps a
    // new dialog from holding up the exit.
    if (closing_) return "";
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(title.c_str(), window_, action, accept, "_Cancel");
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
      gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
      gtk_file_chooser_set_current_name(chooser, name.c_str());
    }
    AddFilters(chooser, filters);
    // A second request may open its dialog while the first one runs: they nest.
    open_.push_back(GTK_NATIVE_DIALOG(dialog));
    const gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog));
    // Removed by value, not by position, and before the unref below, so Close never meets a dialog
    // that has been released.
    std::erase(open_, GTK_NATIVE_DIALOG(dialog));
    std::string path = response == GTK_RESPONSE_ACCEPT ? TakeFilename(chooser) : "";
    // A native chooser is not a widget owned by GTK's window list; the reference from its creation
    // is ours to drop.
    g_object_unref(dialog);
    return path;
  }

  // Runs fn on the GTK main thread and waits for its answer.
  Result<std::string> OnMainThread(std::function<std::string()> fn) {
    // A caller that already owns the main context must run fn directly: waiting below would block
    // the very loop that has to produce the answer.
    if (g_main_context_is_owner(g_main_context_default())) return fn();
    struct Job {
      std::function<std::string()> fn;
      std::promise<std::string> answer;
    } job{std::move(fn), {}};
    auto answer = job.answer.get_future();
    g_main_context_invoke(
        nullptr,
        [](gpointer data) -> gboolean {
          auto* j = static_cast<Job*>(data);
          j->answer.set_value(j->fn());
          return G_SOURCE_REMOVE;
        },
        &job);
    // job lives on this stack frame and the callback holds a bare pointer to it, so the worker
    // must not leave before the answer is set.
    return answer.get();
  }

 public:
  bool DialogOpen() const { return !open_.empty(); }

 private:
  GtkWindow* window_ = nullptr;
  bool closing_ = false;                // main thread only
  std::vector<GtkNativeDialog*> open_;  // the dialogs being run; main thread only
};

// Joins the window, the application and the bridge for one run. GTK callbacks and the call threads
// hold a plain pointer to this object; running_ counts the calls so that Finish can keep it in
// place until their answers are back.
class Desktop {
 public:
  explicit Desktop(const DesktopOptions& options) : options_(options), app_(dialogs_) {
    app::BindOperations(bridge_, app_);
  }

  int Run() {
    g_set_prgname("radaruv-ruro");
    g_set_application_name("radaruv Ruro");
    BuildWindow();
    // Loading only begins here. Script messages are dispatched by the main loop further down, by
    // which time started_ holds a real future for StartCall to copy.
    webkit_web_view_load_uri(view_, kPageUri);
    gtk_widget_show_all(GTK_WIDGET(window_));

    // Start-up runs while the page loads; calls that come first wait for it.
    started_ = std::async(std::launch::async, [this] { return app_.Startup(options_.data_dir); }).share();
    // Each thread waits on its own copy: one shared_future object is not for sharing between threads.
    std::thread([this, started = started_] {
      // Waiting on a separate thread leaves the main loop free to draw the page during a slow
      // start-up.
      started.wait();
      g_main_context_invoke(nullptr, &Desktop::OnStarted, this);
    }).detach();

    // GLib delivers these signals as main loop events, so OnStopSignal may call GTK, which an
    // ordinary signal handler must not do.
    g_unix_signal_add(SIGINT, &Desktop::OnStopSignal, this);
    g_unix_signal_add(SIGTERM, &Desktop::OnStopSignal, this);

    loop_ = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop_);
    Finish();
    g_main_loop_unref(loop_);
    return status_;
  }

 private:
  void BuildWindow() {
    WebKitWebContext* context = webkit_web_context_get_default();
    // The scheme has to be known to the context before the first load of kPageUri. Marking it
    // secure and CORS-enabled lets the page use features and requests that WebKit withholds from
    // unknown schemes.
    webkit_web_context_register_uri_scheme(context, kScheme, &Desktop::OnPageRequest, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Connected before the handler is registered, so that no early message is lost.
    g_signal_connect(content, "script-message-received::ruro", G_CALLBACK(&Desktop::OnScriptMessage), this);
    webkit_user_content_manager_register_script_message_handler(content, kHandlerName);
    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
    // The view holds its own reference to the content manager by now.
    g_object_unref(content);

    // The same colour as the window's CSS rule below, rgb(27, 38, 54). GdkRGBA takes fractions of
    // 1, hence the divisions by 255. Change both together, or the window flashes another shade
    // before the page paints.
    const GdkRGBA dark{27 / 255.0, 38 / 255.0, 54 / 255.0, 1.0};
    webkit_web_view_set_background_color(view_, &dark);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&Desktop::OnDecidePolicy), this);
    g_signal_connect(view_, "run-file-chooser", G_CALLBACK(&Desktop::OnRunFileChooser), this);

    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window_, "radaruv Ruro");
    gtk_window_set_default_size(window_, 1280, 800);
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "window { background-color: rgb(27, 38, 54); }", -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window_)), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    SetIcon();
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    g_signal_connect(window_, "delete-event", G_CALLBACK(&Desktop::OnDeleteEvent), this);
    dialogs_.SetWindow(window_);
  }

  void SetIcon() {
    const PageFile* icon = FindPageFile("favicon.png");
    // The icon is optional: without the file, or when it cannot be decoded, the window simply
    // keeps the default one.
    if (icon == nullptr) return;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(icon->bytes.data()),
                                icon->bytes.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      gtk_window_set_icon(window_, gdk_pixbuf_loader_get_pixbuf(loader));
    } else {
      gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
  }

  // Serves the embedded page files; any other path answers an error, as a 404 would.
  static void OnPageRequest(WebKitURISchemeRequest* request, gpointer) {
    const PageFile* file = FindPageFile(webkit_uri_scheme_request_get_path(request));
    if (file == nullptr) {
      GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s",
                                  webkit_uri_scheme_request_get_uri(request));
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    // The bytes live for the whole run, so the stream can read them in place.
    GInputStream* stream = g_memory_input_stream_new_from_data(
        file->bytes.data(), static_cast<gssize>(file->bytes.size()), nullptr);
    // Only the bare MIME type is passed on: "text/html; charset=utf-8" becomes "text/html". A type
    // without ';' stays whole, since find then gives npos.
    const std::string_view type = file->content_type.substr(0, file->content_type.find(';'));
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(file->bytes.size()),
                                     std::string(type).c_str());
    g_object_unref(stream);
  }

  // The page only ever shows its own files: links elsewhere open nothing.
  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      // Other decisions, such as those on responses, are left to WebKit's default handling.
      return FALSE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string_view target = uri == nullptr ? "" : uri;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        (target.starts_with("ruro://app/") || target == "about:blank")) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }

  // A file field of the page (a score sheet) opens the native chooser too.
  static gboolean OnRunFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data) {
    // Unlike DesktopDialogs::Run, this shows the dialog and returns at once; the response handler
    // below finishes the request later. The dialog is not listed in open_, so DialogOpen does not
    // count it.
    auto* self = static_cast<Desktop*>(data);
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        "Choose a File", self->window_, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, webkit_file_chooser_request_get_select_multiple(request));
    if (GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request)) {
      gtk_file_chooser_add_filter(chooser, filter);  // the chooser takes its own reference
    }
    // WebKit may drop its reference once this handler returns, so one is held until the response
    // handler has answered the request.
    g_object_ref(request);
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer req) {
                       auto* r = static_cast<WebKitFileChooserRequest*>(req);
                       GSList* files = response == GTK_RESPONSE_ACCEPT
                                           ? gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d))
                                           : nullptr;
                       // The request must be answered on a cancel too, or the page's file field
                       // would stay pending.
                       if (files == nullptr) {
                         webkit_file_chooser_request_cancel(r);
                       } else {
                         std::vector<const gchar*> names;
                         for (GSList* f = files; f != nullptr; f = f->next)
                           names.push_back(static_cast<gchar*>(f->data));
                         // WebKit expects a null-terminated array. The names still belong to the
                         // list, which is therefore freed only after the call.
                         names.push_back(nullptr);
                         webkit_file_chooser_request_select_files(r, names.data());
                         g_slist_free_full(files, g_free);
                       }
                       g_object_unref(r);
                       g_object_unref(d);
                     }),
                     request);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    return TRUE;
  }

  // A message from the page: {"id", "name", "args"} for a call, {"event": "ready"} once it has started.
  static void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* self = static_cast<Desktop*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    // The page sends its messages as JSON text, not as script objects; other values are dropped.
    if (!jsc_value_is_string(value)) return;
    char* text = jsc_value_to_string(value);
    PageMessage message = ParsePageMessage(text);
    g_free(text);
    if (auto* ready = std::get_if<PageReady>(&message)) {
      self->OnPageReady(ready->startup_error);
    } else if (auto* call = std::get_if<PageCall>(&message)) {
      self->StartCall(call->id, std::move(call->name), std::move(call->args));
    }
  }

  // Carries one finished call from its thread to OnAnswer, which takes ownership and deletes it.
  struct Answer {
    Desktop* self;
    std::string script;
  };

  // Runs one bridge call on its own thread, so a slow operation or an open dialog does not freeze
  // the window. running_ is raised before the thread exists; otherwise Finish could see zero and
  // shut down beneath a call that is just beginning.
  void StartCall(std::int64_t id, std::string name, Json args) {
    ++running_;
    std::thread([this, started = started_, id, name = std::move(name), args = std::move(args)] {
      Result<Json> result = Fail("radaruv Ruro could not start");
      // get() blocks until start-up has ended. If that failed, the bridge is not touched and the
      // page receives the prepared failure.
      if (started.get()) result = bridge_.Call(name, args);
      // JSON is valid as a script expression, so the answer can be the function's argument as it
      // stands; its id tells the page which call it settles.
      auto* answer = new Answer{this, fmt::format("window.__ruroSettle({});", AnswerJson(id, result))};
      g_main_context_invoke(nullptr, &Desktop::OnAnswer, answer);
    }).detach();
  }

  static gboolean OnAnswer(gpointer data) {
    std::unique_ptr<Answer> answer(static_cast<Answer*>(data));
    Desktop* self = answer->self;
    if (!self->closing_) {
      webkit_web_view_evaluate_javascript(self->view_, answer->script.data(),
                                          static_cast<gssize>(answer->script.size()), nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
    }
    // Counted down even when the script was dropped because of closing, since Finish waits for
    // this count to reach zero.
    --self->running_;
    return G_SOURCE_REMOVE;
  }

  // startup_error: why the page could not read its settings and term, "" when it could.
  void OnPageReady(const std::string& startup_error) {
    // Matters only for a run that ends once the page is ready; a repeated ready message must not
    // report twice.
    if (!options_.exit_when_ready || ready_seen_) return;
    ready_seen_ = true;
    status_ = ReportPageStarted(startup_error);
    RequestClose();
  }

  static gboolean OnStarted(gpointer data) {
    auto* self = static_cast<Desktop*>(data);
    // The waiting thread has already seen the future complete, so get() does not block here.
    const Result<void>& started = self->started_.get();
    if (started) return G_SOURCE_REMOVE;
    // A desktop user never sees standard error: say it in the window too.
    const std::string message = started.error().message();
    std::fprintf(stderr, "%s\n", message.c_str());
    self->status_ = 1;
    // With exit_when_ready nobody may be there to dismiss a modal dialog, and the run would hang;
    // standard error alone carries the message then.
    if (!self->options_.exit_when_ready && !self->closing_) {
      GtkWidget* dialog = gtk_message_dialog_new(self->window_, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                                 GTK_BUTTONS_CLOSE, "radaruv Ruro could not start");
      gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message.c_str());
      gtk_window_set_title(GTK_WINDOW(dialog), "radaruv Ruro");
      gtk_dialog_run(GTK_DIALOG(dialog));
      gtk_widget_destroy(dialog);
    }
    self->RequestClose();
    return G_SOURCE_REMOVE;
  }

  static gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<Desktop*>(data);
    // A dialog of a running operation is still open: let the user answer it first.
    if (self->dialogs_.DialogOpen()) return TRUE;
    self->RequestClose();
    // TRUE stops GTK from destroying the window, which Finish does itself after the last call has
    // ended.
    return TRUE;
  }

  static gboolean OnStopSignal(gpointer data) {
    static_cast<Desktop*>(data)->RequestClose();
    // The source stays installed, so a second Ctrl+C during the shutdown arrives here again and is
    // ignored by RequestClose.
    return G_SOURCE_CONTINUE;
  }

  // Begins the shutdown once, however many triggers arrive. The window vanishes immediately, while
  // the slower work is left to Finish, which Run calls after the main loop returns.
  void RequestClose() {
    if (closing_) return;
    closing_ = true;
    dialogs_.Close();
    gtk_widget_hide(GTK_WIDGET(window_));
    g_main_loop_quit(loop_);
  }

  // Lets every running call end (their dialogs now cancel at once), then closes the database.
  void Finish() {
    closing_ = true;
    dialogs_.Close();
    while (running_ > 0) g_main_context_iteration(nullptr, TRUE);
    if (started_.valid()) started_.wait();
    // Calls and start-up both use app_, so both must have ended before this.
    app_.Shutdown();
    gtk_widget_destroy(GTK_WIDGET(window_));
  }

  DesktopOptions options_;
  // Must stay above app_: members are built in declaration order, and app_ is constructed from
  // dialogs_.
  DesktopDialogs dialogs_;
  app::App app_;
  app::Bridge bridge_;
  std::shared_future<Result<void>> started_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GMainLoop* loop_ = nullptr;
  int running_ = 0;  // calls started and not yet answered; main thread only
  // Stops answers from being sent to the page; DesktopDialogs keeps a flag of its own that stops
  // new dialogs.
  bool closing_ = false;
  bool ready_seen_ = false;
  int status_ = 0;
};

}  // namespace

bool HasDisplay() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as absent. No connection is tried here; gtk_init_check
  // in RunDesktop does that.
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

int RunDesktop(int argc, char** argv, const DesktopOptions& options) {
  // Unlike gtk_init, this returns FALSE instead of ending the process, so the caller gets an exit
  // status.
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "Error: cannot open the window: no display could be opened\n");
    return 1;
  }
  Desktop desktop(options);
  return desktop.Run();
}

}  // namespace ruro::shell
