#include "untMessage.h"

#include "untTranslate.h"

namespace {
IMessagePresenter *g_pPresenter = nullptr;
}

IMessagePresenter *SetMessagePresenter(IMessagePresenter *pPresenter)
{
    IMessagePresenter *pPrevious = g_pPresenter;
    g_pPresenter = pPresenter;
    return pPrevious;
}

int ShowMessageBox(int nKind, const QString &sText)
{
    if (nKind < MB_KIND_INFO || nKind > MB_KIND_OKCANCEL || g_pPresenter == nullptr)
        return 0;
    try {
        return g_pPresenter->Present(nKind, Msg(TXT_APP_TITLE), sText);
    } catch (...) {
        return 0;
    }
}
