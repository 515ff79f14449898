// Message boxes. ShowMessageBox is the one way the phone shows a box; the
// presenter behind it is the Qt box in the running program and a recorder
// in tests, so a test sees every box and answers it without a modal dialog.
#pragma once

#include <QString>

// Button identifiers a box returns (the values desktop message boxes use).
inline constexpr int ID_OK = 1;
inline constexpr int ID_CANCEL = 2;
inline constexpr int ID_YES = 6;
inline constexpr int ID_NO = 7;

// Kinds: 0 information/OK, 1 error/OK, 2 question/Yes-No-Cancel,
// 3 question/Yes-No, 4 question/OK-Cancel, 5 warning/OK.
inline constexpr int MB_KIND_INFO = 0;
inline constexpr int MB_KIND_ERROR = 1;
inline constexpr int MB_KIND_YESNOCANCEL = 2;
inline constexpr int MB_KIND_YESNO = 3;
inline constexpr int MB_KIND_OKCANCEL = 4;
inline constexpr int MB_KIND_WARNING = 5;

class IMessagePresenter {
public:
    virtual ~IMessagePresenter() = default;
    // Shows one modal box; returns the pressed button's identifier, 0 on failure.
    virtual int Present(int nKind, const QString &sCaption, const QString &sText) = 0;
};

// Installs the presenter used by ShowMessageBox (not owned); returns the
// previous one. nullptr makes every box fail with 0.
IMessagePresenter *SetMessagePresenter(IMessagePresenter *pPresenter);

// Shows a box with the product title as caption. Returns 1, 2, 6 or 7 as
// pressed; 0 for a kind outside 0..5 or when the box could not be shown.
// Inside a TBoxDeferral scope an information, error or warning box is queued
// instead (and ID_OK returned): see TBoxDeferral.
int ShowMessageBox(int nKind, const QString &sText);

// A box runs a nested event loop, in which the SIP engine goes on raising
// events. A box raised while a component event or an adapter operation is
// half done would let the next event act on a half-changed call, so inside
// this scope information, error and warning boxes wait: they are shown once the
// outermost scope has ended, from the event loop when there is one, else at
// that scope's end.
class TBoxDeferral {
public:
    TBoxDeferral();
    ~TBoxDeferral();
    TBoxDeferral(const TBoxDeferral &) = delete;
    TBoxDeferral &operator=(const TBoxDeferral &) = delete;
};

// Shows the boxes queued by TBoxDeferral scopes, oldest first.
void ShowPendingMessageBoxes();
