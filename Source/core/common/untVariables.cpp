/*
 * Holds the single storage of the records the whole phone shares, and puts them back to their
 * default values.
 */
#include "untVariables.h"

TAppInfo MyAppInfo;
TConfigInfo MyConfigInfo;
TConfigFeaturesInfo MyConfigFeaturesInfo;
TUserInfo MyUserInfo;
TMachineInfo MyMachineInfo;
TVaxTimerInfo MyVaxTimerInfo;
TVaxSIPInfo MyVaxSIPInfo;
TWindowComponentInfo MyWindowComponentInfo;

// Returns a reference, so a caller can also assign the slot; a number outside 1 to 4, such as 0 or
// 9, reaches tCodec5.
TCodecs_OPT &TCodecsInfo::Slot(int nSlot)
{
    switch (nSlot) {
    case 1: return tCodec1;
    case 2: return tCodec2;
    case 3: return tCodec3;
    case 4: return tCodec4;
    default: return tCodec5;
    }
}

void ResetGlobalRecords()
{
    MyAppInfo = TAppInfo{};
    MyConfigInfo = TConfigInfo{};
    MyConfigFeaturesInfo = TConfigFeaturesInfo{};
    MyUserInfo = TUserInfo{};
    MyMachineInfo = TMachineInfo{};
    MyVaxTimerInfo = TVaxTimerInfo{};
    MyVaxSIPInfo = TVaxSIPInfo{};
    MyWindowComponentInfo = TWindowComponentInfo{};
}
