// The keep-alive re-registration: the main window's five-second timer calls
// it once per keep-alive period. A registrar that restarted has lost the
// phone's binding without telling anyone; registering again within the
// period makes the phone reachable again long before the binding's expiry.
#include "untVax.h"

#include <QThread>

namespace {

constexpr int kReRegisterWaitMs = 100;  // between the un-registration and the registration

}  // namespace

bool TVax::KeepAliveReRegister()
{
    try {
        if (MyVaxSIPInfo.tSIPState != STATE_ONLINE)
            return true;  // in a call, ringing or registering: the next period
        UnRegisterToProxy();
        QThread::msleep(kReRegisterWaitMs);
        RegisterToProxy();
        return true;
    } catch (...) {
        return false;
    }
}
