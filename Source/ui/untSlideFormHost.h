// The call-history lug and panel as the main window sees them: created once
// the SIP engine has started, placed against the main window and moved with
// it, hidden and restored with it.
//
// The main window owns one TCallHistorySlide and calls:
//   Exists(), Create()        the one-second timer's history step
//   FollowMainWindow()        after every move of the main window
//   HideWithMainWindow()      minimise key and shutdown
//   RestoreWithMainWindow()   tray or taskbar restore, after the main window is shown
//   RebuildCallHistory()      the controller's history view
#pragma once

#include <QPointer>

class IPrincipalView;
class QWidget;
class TValidate;
struct TImageLists;
class TfrmSlideFormLeft;
class TfrmSlideFormLeftLug;

class TCallHistorySlide {
public:
    // lists are the main window's image lists; they outlive this object.
    TCallHistorySlide(QWidget &mainWindow, TValidate &controller, IPrincipalView &mainView,
                      const TImageLists &lists);
    ~TCallHistorySlide();
    TCallHistorySlide(const TCallHistorySlide &) = delete;
    TCallHistorySlide &operator=(const TCallHistorySlide &) = delete;

    [[nodiscard]] bool Exists() const;
    // Creates the lug and the panel now, placed against the main window, and
    // fills the list; true when they exist afterwards and the list was filled.
    bool Create();
    void FollowMainWindow();
    void HideWithMainWindow();
    void RestoreWithMainWindow();
    // False while the panel does not exist, or when the rebuild failed.
    bool RebuildCallHistory();

    [[nodiscard]] TfrmSlideFormLeftLug *Lug() const;
    [[nodiscard]] TfrmSlideFormLeft *Panel() const;

private:
    QWidget &m_MainWindow;
    TValidate &m_Controller;
    IPrincipalView &m_MainView;
    const TImageLists &m_Lists;
    QPointer<TfrmSlideFormLeftLug> m_pLug;
    QPointer<TfrmSlideFormLeft> m_pPanel;
};
