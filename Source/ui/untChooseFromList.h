// The modal chooser of the proxy in use, built at run time.
#pragma once

#include "untValidate.h"

class TChooseFromListDialog final : public IProxyChooser {
public:
    [[nodiscard]] int ChooseFromList(const QString &sCaption, const QString &sPrompt,
                                     const QStringList &vItems) override;
};

class QDialog;
// Builds the dialog without showing it (the chooser and its tests use it);
// the list is the dialog's only QComboBox.
[[nodiscard]] QDialog *CreateChooseFromListDialog(const QString &sCaption, const QString &sPrompt,
                                                  const QStringList &vItems);
