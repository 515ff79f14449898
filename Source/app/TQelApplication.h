// The application object: routes every exception that escapes an event
// handler to the phone's error handler, so the program runs on.
#pragma once

#include <QApplication>

#include <functional>

class TQelApplication final : public QApplication {
public:
    TQelApplication(int &argc, char **argv);

    using TErrorHandler = std::function<void(const QString &sMessage)>;
    void SetErrorHandler(TErrorHandler handler) { m_ErrorHandler = std::move(handler); }

    bool notify(QObject *pReceiver, QEvent *pEvent) override;

private:
    TErrorHandler m_ErrorHandler;
};
