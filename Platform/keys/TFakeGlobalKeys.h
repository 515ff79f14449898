// The desktop's call keys for tests: the test presses and releases them,
// and sees whether the phone holds them.
#pragma once

#include "IGlobalKeys.h"

class TFakeGlobalKeys final : public IGlobalKeys {
public:
    bool Take() override
    {
        ++nTakes;
        m_bTaken = !bRefuse;
        return m_bTaken;
    }
    bool Leave() override
    {
        ++nLeaves;
        m_bTaken = false;
        return true;
    }
    [[nodiscard]] bool IsTaken() const override { return m_bTaken; }

    // A key reaches the phone only while it holds the keys, as on a desktop.
    void Press(TCallKey tKey)
    {
        if (m_bTaken)
            Report(tKey, true);
    }
    void Release(TCallKey tKey)
    {
        if (m_bTaken)
            Report(tKey, false);
    }

    bool bRefuse = false;
    int nTakes = 0;
    int nLeaves = 0;

private:
    bool m_bTaken = false;
};
