#pragma once

// The application object over QApplication: launch and termination order, activation, hiding,
// the activation policy and the list of the application's windows. Everything runs on the main
// thread.
//
//   QApplication qtApp(argc, argv);
//   auto& app = platform::Application::shared();
//   app.setDelegate(&delegate);
//   return app.run();
//
// run() sends will- and did-finish-launching, installs SIGTERM/SIGINT handling (a self-pipe read
// by a socket notifier, so the delegate's will-terminate runs on the main thread) and runs the
// event loop until terminate() or a quit; will-terminate is sent exactly once.

#include "platform_ui_export.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class QWidget;

namespace platform {

class ApplicationDelegate;
class Window;

// How the application shows itself on the desktop.
// - regular: its titled windows have taskbar entries as usual.
// - accessory: no window has a taskbar or pager entry (a tray application).
// - prohibited: as accessory, and activate() does nothing.
// Panels never have a taskbar entry, whatever the policy.
enum class ActivationPolicy { regular, accessory, prohibited };

// Makes the widgets' accessibility answers safe against assistive clients that ask with stale
// counts. Called by Application's constructor; needs the QApplication to exist.
PLATFORM_UI_EXPORT void installAccessibilityGuards();

class PLATFORM_UI_EXPORT Application : public QObject {
    Q_OBJECT
public:
    // The process-wide application: the most recently constructed live one, else one made now
    // (never destroyed). Needs a QApplication.
    static Application& shared();
    // The most recently constructed live application, or nullptr. While a newer one lives it is
    // the current one; when it is destroyed the one before becomes current again.
    static Application* current();

    explicit Application(QObject* parent = nullptr);
    ~Application() override;

    // The delegate is not owned and must outlive its use.
    void setDelegate(ApplicationDelegate* delegate) { delegate_ = delegate; }
    ApplicationDelegate* delegate() const { return delegate_; }

    // Sends will- then did-finish-launching, once; later calls do nothing.
    void finishLaunching();
    bool isFinishedLaunching() const { return launched_; }

    // finishLaunching(), then the event loop with SIGTERM/SIGINT handling until terminate() or a
    // quit; sends will-terminate if nothing did yet. Returns the event loop's exit code.
    int run();
    bool isRunning() const { return running_; }

    // Sends will-terminate (once) and ends the loop of run(). Outside run() it only notifies.
    void terminate();
    bool isTerminating() const { return terminated_; }

    // Hides every visible window of the application and remembers them; did-hide follows.
    void hide();
    // Shows the windows hide() took away (those not ordered out meanwhile); did-unhide follows.
    void unhide();
    bool isHidden() const { return hidden_; }

    // Un-hides, then brings the key window (else the frontmost visible window that can become key)
    // to the front and gives it the keyboard focus. Nothing with ActivationPolicy::prohibited.
    void activate();
    // A client cannot hand the focus to another application on X11 or Wayland; the window manager
    // moves it when our windows go away. Kept so callers can state the intent; does nothing.
    void deactivate() {}
    // Whether a window of this application has the desktop's keyboard focus, as the platform last
    // reported it (QGuiApplication::applicationStateChanged). On X11 a keyboard grab that leaves
    // the focus where it was (the window manager moving one of our windows, a key binding held)
    // is not a deactivation: the platform's report waits until the focus really leaves, and is
    // dropped when the grab ends with the focus still here.
    bool isActive() const { return active_; }

    void setActivationPolicy(ActivationPolicy policy);
    ActivationPolicy activationPolicy() const { return policy_; }

    // The application's live windows in creation order, and the one with the keyboard focus.
    std::vector<Window*> windows() const;
    Window* keyWindow() const;

    // A second launch asked for the application: asks the delegate (with whether a window is
    // visible) and, when it answers true, un-hides and activates.
    void handleReopen();

    // A modal dialog (an alert) is running its own event loop. Callers that want to bring up a
    // window while one runs should wait or raise the dialog rather than end it.
    bool isRunningModal() const;
    QWidget* modalWindow() const;
    // Brings the running modal dialog to the front and focuses it; false when none runs.
    bool raiseModalWindow();

Q_SIGNALS:
    void activeChanged(bool active);
    void hiddenChanged(bool hidden);
    void activationPolicyChanged(ActivationPolicy policy);

private:
    friend class Window;
    void onApplicationStateChanged(bool active);
    void onPlatformStateChanged(bool active);
    void focusLeftDuringHeldDeactivation();
    void keyboardCame();
    // A window of the application asked for the keyboard (Window::makeKey, activate()).
    void keyboardAsked(QWidget* window);
    bool waitingForAskedKeyboard() const;
    void endHeldDeactivationWhenNothingHoldsIt();
    void sendWillTerminate();
    void installSignalHandlers();
    void removeSignalHandlers();
    // Called by Window::setVisible for requests from outside the application object.
    void windowVisibilityRequested(Window* window, bool visible);

    ApplicationDelegate* delegate_ = nullptr;
    // The application that was current before this one; current again when this one goes.
    QPointer<Application> previous_;
    bool launched_ = false;
    bool running_ = false;
    bool terminated_ = false;
    bool hidden_ = false;
    bool active_ = false;
    bool changingWindows_ = false;
    ActivationPolicy policy_ = ActivationPolicy::regular;
    std::vector<QPointer<Window>> hiddenByHide_;
    std::vector<QPointer<Window>> hiddenByDeactivation_;
    struct SignalState;
    std::unique_ptr<SignalState> signals_;
    // X11 focus events, read before Qt turns them into activation (Application.cpp).
    class FocusGrabWatch;
    std::unique_ptr<FocusGrabWatch> grabWatch_;
    // The platform's last report, and whether its deactivation waits for a keyboard grab to end or
    // for the window manager to give the keyboard to a window of ours that asked for it.
    bool platformActive_ = false;
    bool deactivationHeld_ = false;
    // The window that last asked for the keyboard and has not had it since, and until when the
    // window manager's answer is waited for (Application.cpp).
    struct AskedKeyboard;
    std::unique_ptr<AskedKeyboard> askedKeyboard_;
};

}  // namespace platform
