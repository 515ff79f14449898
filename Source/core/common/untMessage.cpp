#include "untMessage.h"

#include "untTranslate.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>
#include <vector>

namespace {

IMessagePresenter *g_pPresenter = nullptr;

// Boxes run on the GUI thread only, so the queue needs no lock.
int g_nDeferralDepth = 0;
std::vector<std::pair<int, QString>> g_vPendingBoxes;
bool g_bFlushPosted = false;

int PresentNow(int nKind, const QString &sText)
{
    if (g_pPresenter == nullptr)
        return 0;
    try {
        return g_pPresenter->Present(nKind, Msg(TXT_APP_TITLE), sText);
    } catch (...) {
        return 0;
    }
}

void PostFlush()
{
    QCoreApplication *pApp = QCoreApplication::instance();
    if (pApp == nullptr || g_bFlushPosted)
        return;
    g_bFlushPosted = QMetaObject::invokeMethod(pApp, [] { ShowPendingMessageBoxes(); }, Qt::QueuedConnection);
}

}  // namespace

IMessagePresenter *SetMessagePresenter(IMessagePresenter *pPresenter)
{
    IMessagePresenter *pPrevious = g_pPresenter;
    g_pPresenter = pPresenter;
    return pPrevious;
}

int ShowMessageBox(int nKind, const QString &sText)
{
    if (nKind < MB_KIND_INFO || nKind > MB_KIND_WARNING || g_pPresenter == nullptr)
        return 0;
    const bool bOnlyOK = nKind == MB_KIND_INFO || nKind == MB_KIND_ERROR || nKind == MB_KIND_WARNING;
    if (g_nDeferralDepth > 0 && bOnlyOK) {
        g_vPendingBoxes.emplace_back(nKind, sText);
        return ID_OK;
    }
    return PresentNow(nKind, sText);
}

TBoxDeferral::TBoxDeferral()
{
    ++g_nDeferralDepth;
}

TBoxDeferral::~TBoxDeferral()
{
    if (--g_nDeferralDepth > 0 || g_vPendingBoxes.empty())
        return;
    if (QCoreApplication::instance() != nullptr)
        PostFlush();
    else
        ShowPendingMessageBoxes();
}

void ShowPendingMessageBoxes()
{
    g_bFlushPosted = false;
    // A box shown here may itself lead to new queued boxes: take them in turn.
    while (!g_vPendingBoxes.empty() && g_nDeferralDepth == 0) {
        const auto [nKind, sText] = g_vPendingBoxes.front();
        g_vPendingBoxes.erase(g_vPendingBoxes.begin());
        PresentNow(nKind, sText);
    }
    // Boxes left because a scope is open again are posted when it ends.
}
