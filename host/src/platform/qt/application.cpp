/*
 * Runs the program from engine check to exit code. Process-wide settings come first, then the
 * checks and services that can end the start early, then the configuration, the web profile and
 * the window with its page, tray and signal handling. The notifier is built before the window and
 * reaches it through a pointer that is set and cleared around the window's lifetime. The window
 * lives in an inner block so that its view and page are destroyed before the profile they use.
 * Tray, signal and window-close exits all save the window state and then leave the event loop with
 * code 0.
 */
#include "application.h"

#include "app_config.h"
#include "asset_scheme.h"
#include "browser_args.h"
#include "build_settings.h"
#include "downloads.h"
#include "identity.h"
#include "main_window.h"
#include "notifier.h"
#include "opener.h"
#include "runtime_reader_qt.h"
#include "single_instance.h"
#include "tray_qt.h"
#include "web_page.h"
#include "window_state_store.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

namespace lumenwick::qt {

namespace {

// A string_view need not end in a null character, so the length is passed along.
QString qs(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void print_error_line(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

// Environment lookups that tell an unset variable from an empty one.
std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

// Must run before the engine starts, since the engine reads its flags from the environment at that
// point. The inherited flags are read first and handed to compute_browser_arguments, because the
// final setenv replaces them. Returns false as soon as one variable can't be set.
bool set_browser_arguments() {
  const auto fake_media = environment("LUMENWICK_FAKE_MEDIA");
  const auto inherited = environment("QTWEBENGINE_CHROMIUM_FLAGS");
  const auto args =
      compute_browser_arguments(fake_media, geteuid() == 0 ? RunningAs::Root : RunningAs::User, inherited);
  if (setenv("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", args.webview_arguments.c_str(), 1) != 0) return false;
  return setenv("QTWEBENGINE_CHROMIUM_FLAGS", args.engine_flags.c_str(), 1) == 0;
}

// The resource folder (icons, icons/tray-frames): beside the program, or where the package puts it.
std::optional<QString> find_resource_dir() {
  const std::filesystem::path exe_dir = QCoreApplication::applicationDirPath().toStdString();
  // The first candidate that holds an "icons" directory wins, so the order of the list is the
  // priority. The error_code overload turns an unreadable path into "not a directory" instead of
  // an exception.
  for (const auto& candidate : resource_dir_candidates(exe_dir)) {
    std::error_code ec;
    if (std::filesystem::is_directory(candidate / "icons", ec))
      return QString::fromStdString(std::filesystem::weakly_canonical(candidate, ec).string());
  }
  return std::nullopt;
}

// These paths point into the resources compiled into the program, so the icon works even when
// find_resource_dir finds nothing. The "@2x" file is registered as 256x256, its real pixel size.
QIcon application_icon() {
  QIcon icon;
  icon.addFile(QStringLiteral(":/lumenwick/icons/32x32.png"), QSize(32, 32));
  icon.addFile(QStringLiteral(":/lumenwick/icons/128x128.png"), QSize(128, 128));
  icon.addFile(QStringLiteral(":/lumenwick/icons/128x128@2x.png"), QSize(256, 256));
  return icon;
}

// The deep link given on the command line, if any.
QString deep_link_argument(const QStringList& arguments) {
  const QString prefix = qs(identity::kDeepLinkScheme) + QLatin1Char(':');
  // Starts at 1 because argument 0 is the program itself. The first match is returned and later
  // ones are ignored; the prefix includes the colon, so an argument that merely begins with the
  // scheme's name does not match.
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    if (arguments[i].startsWith(prefix, Qt::CaseInsensitive)) return arguments[i];
  }
  return {};
}

QWebEngineProfile* create_profile(QObject* parent) {
  // Giving the profile a name makes it a persistent one; a profile built without a name is off the
  // record and keeps nothing on disk.
  auto* profile = new QWebEngineProfile(qs(identity::kProfileName), parent);
  const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  profile->setPersistentStoragePath(data + QStringLiteral("/webengine"));
  profile->setCachePath(cache + QStringLiteral("/webengine"));
  profile->setHttpUserAgent(qs(identity::kUserAgent));

  QWebEngineSettings* settings = profile->settings();
  settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
  settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, true);
  settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
  settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, true);
  settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, true);
  return profile;
}

// The script is read from the resources Qt WebChannel provides. Failure is returned as an error
// because the page's link to the host can't be built without it.
Result<QString> web_channel_library() {
  QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  if (!file.open(QIODevice::ReadOnly)) return Error{"biblioth\u00e8que qwebchannel.js introuvable"};
  return QString::fromUtf8(file.readAll());
}

// Element 0 is written by the signal handler, element 1 is read by the event loop. They are global
// because a signal handler receives no context pointer.
int g_signal_fds[2] = {-1, -1};

// Runs in signal context, where Qt calls, allocation and locks are off limits. It only writes one
// byte, which is async-signal-safe, and leaves the real work to the notifier in the event loop.
void on_termination_signal(int) {
  const char byte = 1;
  [[maybe_unused]] auto written = ::write(g_signal_fds[0], &byte, 1);
}

// SIGTERM and SIGINT (session end, Ctrl+C) quit like the tray's "Quitter": state saved,
// web storage flushed, exit code 0.
void quit_gracefully_on_signals(QObject* context, std::function<void()> quit) {
  // The socket pair comes before the handlers are installed, so the handler can't run with
  // descriptors of -1. If it fails, the signals keep their existing behaviour.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signal_fds) != 0) return;
  auto* notifier = new QSocketNotifier(g_signal_fds[1], QSocketNotifier::Read, context);
  QObject::connect(notifier, &QSocketNotifier::activated, context, [quit = std::move(quit)] {
    char byte;
    // The byte has to be consumed, or the socket would stay readable and the notifier would fire
    // again.
    [[maybe_unused]] auto got = ::read(g_signal_fds[1], &byte, 1);
    quit();
  });
  struct sigaction action {};
  action.sa_handler = on_termination_signal;
  sigemptyset(&action.sa_mask);
  // Lets system calls interrupted by the signal resume instead of failing with EINTR in unrelated
  // code.
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace

int run_application(int argc, char** argv) {
  register_app_scheme();
  // The engine reports its whole set-up on every start; the error stream is for our diagnostics.
  if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
    QLoggingCategory::setFilterRules(
        QStringLiteral("qt.webenginecontext.info=false\nqt.webenginecontext.debug=false"));
  // Qt requires this attribute before the application object is created; the web engine uses it to
  // share OpenGL contexts.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // The standard data and cache locations used in create_profile are derived from this name, so
  // changing it would move the stored web data.
  QCoreApplication::setApplicationName(qs(identity::kApplicationId));
  QCoreApplication::setApplicationVersion(qs(identity::kVersion));
  QApplication app(argc, argv);
  QGuiApplication::setApplicationDisplayName(qs(identity::kProductName));
  QGuiApplication::setDesktopFileName(QStringLiteral("lumenwick"));
  // Closing to the tray hides the only window. Without this line Qt could take that as the end of
  // the program.
  QApplication::setQuitOnLastWindowClosed(false);

  // 1. The web engine must be there.
  {
    // Comes after QApplication is constructed because the message box needs it. box.exec() runs
    // its own event loop, so the message can be shown before app.exec().
    InstalledEngineReader reader;
    if (!find_runtime_version(reader)) {
      QMessageBox box(QMessageBox::Critical, qs(identity::kProductName),
                      QString::fromStdString(runtime_missing_message(LW_RUNTIME_DOWNLOAD_URL)),
                      QMessageBox::Ok);
      box.exec();
      return 1;
    }
  }

  // 2. Browser arguments, read by the engine when it starts.
  if (!set_browser_arguments()) {
    print_error_line("[Lumenwick] Impossible de d\u00e9finir WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS");
    return 1;
  }

  // 3. Services, in order: window state, deep link, single instance, opener, notifications.
  WindowStateStore state_store;
  const QString deep_link = deep_link_argument(app.arguments());
  SingleInstance instance;
  // The greeting tells an already running instance what to do: plain "activate", or "activate "
  // followed by the deep link.
  const QString hello =
      deep_link.isEmpty() ? QStringLiteral("activate") : QStringLiteral("activate ") + deep_link;
  // A second process ends here with success, before it creates a profile on the same storage
  // folders.
  if (instance.claim(hello) == SingleInstance::Role::Secondary) return 0;
  auto opener = create_external_opener();

  const std::optional<QString> resource_dir = find_resource_dir();
  // An empty path stands for no icon; a missing resource folder does not stop the start.
  const QString notification_icon =
      resource_dir ? QDir(*resource_dir).filePath(QStringLiteral("icons/128x128.png")) : QString();
  // The notifier is created before the window exists, so its callback captures this pointer by
  // reference and checks it on each call. It is set once the window is built and reset before the
  // window is destroyed.
  MainWindow* window_for_services = nullptr;
  auto notifier = create_dbus_notifier(notification_icon, [&window_for_services] {
    if (window_for_services) window_for_services->show_and_focus();
  });

  // 4. The configuration, built on its own thread with a large stack.
  const BuildSettings settings{LW_SERVICE_ORIGIN, LW_GIF_ORIGIN, LW_RUNTIME_DOWNLOAD_URL, LW_DEV_SERVER};
  // Filled in by the lambda on the other thread. The outer optional tells "nothing was produced"
  // from a Result that holds an error.
  std::optional<Result<AppConfig>> built;
  auto started = run_on_thread_with_stack(kConfigThreadStack,
                                          [&] { built = build_app_config(settings, embedded_assets()); });
  if (!started) {
    print_error_line("[Lumenwick] " + started.error().message);
    return 1;
  }
  // Covers both an absent result and a failed build. Exit code 101 sets this apart from the other
  // start-up failures, which return 1.
  if (!built || !*built) {
    print_error_line("[Lumenwick] Configuration impossible : " +
                     (built ? built->error().message : std::string("aucun r\u00e9sultat")));
    return 101;
  }
  const AppConfig config = std::move(*built).value();

  // 5. The window on the client, then the set-up step.
  app.setWindowIcon(application_icon());
  // Created outside the window's block because a profile must outlive the pages that use it. It is
  // deleted explicitly after that block, ahead of its parent, the application.
  QWebEngineProfile* profile = create_profile(&app);
  auto* scheme_handler = new AssetSchemeHandler(config.assets, config.content_security_policy, profile);
  profile->installUrlSchemeHandler(QByteArray(identity::kAppScheme.data(), identity::kAppScheme.size()),
                                   scheme_handler);
  // The lambda refers to the local notifier, which is declared earlier and so still exists when
  // the profile is deleted.
  profile->setNotificationPresenter([&notifier](std::unique_ptr<QWebEngineNotification> notification) {
    notifier->present(std::move(notification));
  });
  DownloadKeeper downloads;
  QObject::connect(profile, &QWebEngineProfile::downloadRequested, &downloads, &DownloadKeeper::accept);

  auto channel_library = web_channel_library();
  if (!channel_library) {
    print_error_line(launch_error_line(channel_library.error().message));
    return 1;
  }

  // Declared outside the block so the event loop's result survives the destruction of the window.
  int exit_code = 0;
  {
    // The tray check is passed as a function and evaluated at each close request, so a tray host
    // that appears or vanishes while the program runs is taken into account.
    MainWindow window(state_store, [] { return QSystemTrayIcon::isSystemTrayAvailable(); });
    window_for_services = &window;
    // The window owns the view and the view owns the page, so leaving the block destroys all
    // three, page included.
    auto* view = new QWebEngineView(&window);
    auto* page = new WebPage(profile, *opener, qs(config.allowed_dev_origin), view);

    // The channel lives in the host's own world; the page's world gets the bridge only.
    QWebEngineScript channel_script;
    channel_script.setName(QStringLiteral("lumenwick-channel"));
    // Document creation is the earliest injection point, so the script runs before the page's own
    // scripts.
    channel_script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    channel_script.setWorldId(QWebEngineScript::ApplicationWorld);
    channel_script.setRunsOnSubFrames(false);
    channel_script.setSourceCode(
        QString::fromStdString(host_channel_script(channel_library.value().toStdString())));
    page->scripts().insert(channel_script);

    QWebEngineScript host_script;
    host_script.setName(QStringLiteral("lumenwick-host"));
    host_script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    host_script.setWorldId(QWebEngineScript::MainWorld);
    host_script.setRunsOnSubFrames(false);
    host_script.setSourceCode(QString::fromStdString(host_page_script(config.bridge)));
    page->scripts().insert(host_script);

    auto* channel = new QWebChannel(page);
    auto* opener_object = new OpenerChannelObject(*opener, channel);
    channel->registerObject(qs(kOpenerObjectName), opener_object);
    // This world must be the one channel_script runs in; otherwise that script would not find the
    // channel's transport object.
    page->setWebChannel(channel, QWebEngineScript::ApplicationWorld);

    view->setPage(page);
    window.setCentralWidget(view);
    // Done before window.show(), so the saved state is applied ahead of the first display.
    state_store.restore(window);
    page->load(QUrl(QString::fromStdString(config.entry_url)));

    // Using the window as context drops the connection when the window is destroyed, which happens
    // before the instance object goes.
    QObject::connect(&instance, &SingleInstance::activated, &window,
                     [&window](const QString&) { window.show_and_focus(); });

    // Set-up: the tray, its animation, then the window is shown.
    Tray tray(app.windowIcon(), [&window](TrayAction action) {
      switch (action) {
        case TrayAction::ShowWindow:
          window.show_and_focus();
          break;
        case TrayAction::Quit:
          // QApplication::exit sends no close event, so closeEvent won't save the state on this
          // path.
          window.save_state();
          QApplication::exit(0);
          break;
        case TrayAction::None:
          break;
      }
    });
    // A missing folder or a bad frame costs only the animation: one line goes to the error stream
    // and the tray itself stays.
    if (!resource_dir) {
      print_error_line(tray_animation_disabled_line("dossier de ressources introuvable"));
    } else {
      QtFrameSource source(QDir(*resource_dir).filePath(QStringLiteral("icons/tray-frames")));
      auto frames = load_tray_frames(source);
      if (frames)
        tray.start_animation(std::move(frames).value());
      else
        print_error_line(tray_animation_disabled_line(frames.error().message));
    }

    // Installed once there is a window to save. The callback runs from the event loop, so it may
    // use widgets freely, unlike the signal handler.
    quit_gracefully_on_signals(&window, [&window] {
      window.save_state();
      QApplication::exit(0);
    });

    window.show();
    exit_code = app.exec();
    // The notifier outlives this block, and a click handled later must not reach a destroyed
    // window.
    window_for_services = nullptr;
  }
  // The page and view are gone with the window; the profile may go now.
  delete profile;
  return exit_code;
}

}  // namespace lumenwick::qt
