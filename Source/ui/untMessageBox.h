// The desktop message box behind ShowMessageBox.
#pragma once

#include "untMessage.h"

class TQtMessagePresenter final : public IMessagePresenter {
public:
    int Present(int nKind, const QString &sCaption, const QString &sText) override;
};
